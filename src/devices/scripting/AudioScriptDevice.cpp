/*
 * Runs effect and meta devices whose behaviour is written in Lua. The host registers the node
 * classes and DSP creators and finds a script by its identifier. LoadScript runs the bundle's
 * main.lua in a new engine and calls "__init" with a TAudioScriptDeviceImpl, whose AddParameter
 * appends to the device's parameter list; observers of that list then add the parameter to the
 * device or remove it. SetLoaded keeps the engine and script that LoadScript returns. A device
 * made from a script's info loads in its constructor, one made by the node registry when its
 * identifier changes.
 */
#include "devices/scripting/AudioScriptDevice.h"

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

#include "devices/scripting/AudioScriptDspDevice.h"
#include "devices/scripting/AudioScriptLuaApi.h"
#include "document/xml/NodeRegistry.h"
#include "foundation/files/Directory.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Messages.h"
#include "foundation/text/Exceptions.h"
#include "foundation/text/ValueText.h"
#include "foundation/threads/ThreadManager.h"
#include "model/devices/FilterDeviceViewFactory.h"
#include "model/devices/PlayerDspDeviceFactory.h"
#include "scripting/engine/LuaBinding.h"
#include "scripting/engine/LuaMemoryReserve.h"

namespace velmora {

namespace {

// The three places take the bundle path, the author and the error, in the order
// ShowScriptLoadError passes them.
constexpr const char16_t* kScriptLoadFailedText =
    u"Audio script plugin '%s' failed to load.\n\nPlease contact the author (%s) for "
    u"assistance...\n\n%s";
constexpr const char16_t* kScriptErrorTitle = u"Audio Script Error";
constexpr const char16_t* kScriptToolErrorTitle = u"Audio Scripting Tool Error";

// Each device script runs in memory its engine reserved when it was made,
// so that its calls on the audio thread never reach the heap.
constexpr size_t kAudioScriptReserveBytes = size_t(8) << 20;

// The names must match those RegisterClasses gives the node registry.
TString ScriptDeviceClassName(bool meta) {
  return TString(meta ? u"TAudioScriptMetaDevice" : u"TAudioScriptDevice");
}

void ShowScriptLoadError(const TAudioScriptDeviceHost::TScriptInfo& info, const TString& error,
                         const char16_t* title) {
  ShowErrorMessage(
      TString::Format(TString(kScriptLoadFailedText), info.mBundlePath, info.mAuthor, error),
      ExpandProductMacros(TString(title)));
}

}  // namespace

// ---- host

TAudioScriptDeviceHost::TAudioScriptDeviceHost() {
  // Registers with the two factories only if they exist at this moment, so both have to be made
  // before the host is.
  if (TFilterDeviceViewFactory* pViews = TFilterDeviceViewFactory::Instance()) {
    // The editors come with the device views; until then the devices show
    // the generic one.
    const TFilterDeviceViewFactory::TCreator noView = [](TFilterDevice*) -> TFilterDeviceView* {
      return nullptr;
    };
    TList<TFilterDeviceViewFactory::TDeviceInfo> views;
    views.Append({ScriptDeviceClassName(false), noView});
    views.Append({ScriptDeviceClassName(true), noView});
    pViews->RegisterCreators(views);
  }
  if (TPlayerDspDeviceFactory* pDsps = TPlayerDspDeviceFactory::Instance()) {
    TList<TPlayerDspDeviceFactory::TDeviceInfo> dsps;
    dsps.Append({ScriptDeviceClassName(false),
                 [](TFilterDevice* device, TPlayerDspDeviceFactory::TDeviceType) {
                   // A device of another class yields an empty pointer instead of a DSP device.
                   auto* pModel = dynamic_cast<TAudioScriptDevice*>(device);
                   return pModel ? TPtr<TDspDevice>(new TAudioScriptDspDevice(pModel))
                                 : TPtr<TDspDevice>();
                 }});
    dsps.Append({ScriptDeviceClassName(true),
                 [](TFilterDevice* device, TPlayerDspDeviceFactory::TDeviceType) {
                   auto* pModel = dynamic_cast<TAudioScriptMetaDevice*>(device);
                   return pModel ? TPtr<TDspDevice>(new TAudioScriptMetaDspDevice(pModel))
                                 : TPtr<TDspDevice>();
                 }});
    pDsps->RegisterDeviceInfos(dsps);
  }
}

TAudioScriptDeviceHost::~TAudioScriptDeviceHost() = default;

// May run more than once: names already registered are skipped and an existing host is kept. The
// creators pass an empty script info, so a node made this way loads no script until its identifier
// is set.
void TAudioScriptDeviceHost::RegisterClasses() {
  const struct {
    const char16_t* mName;
    TDocumentNodeCreator mCreator;
  } classes[] = {
      {u"TAudioScriptDevice",
       []() -> TDocumentNode* { return new TAudioScriptDevice(TScriptInfo()); }},
      {u"TAudioScriptMetaDevice",
       []() -> TDocumentNode* { return new TAudioScriptMetaDevice(TScriptInfo()); }},
      {u"TAudioScriptDeviceParameter",
       []() -> TDocumentNode* { return new TAudioScriptDeviceParameter(); }},
  };
  for (const auto& entry : classes) {
    if (!IsDocumentNodeClassRegistered(TString(entry.mName))) {
      RegisterDocumentNodeClass(TString(entry.mName), entry.mCreator);
    }
  }
  if (!Instance()) {
    Create();
  }
}

// Only the host goes. The node classes stay registered, and a later RegisterClasses skips them and
// makes a new host.
void TAudioScriptDeviceHost::UnregisterClasses() { Destroy(); }

TAudioScriptDeviceHost::TScriptInfo TAudioScriptDeviceHost::FindScript(
    const TString& identifier) const {
  for (const TScriptInfo& info : mScripts) {
    if (info.mIdentifier == identifier) {
      return info;
    }
  }
  // No match gives an empty info, which LoadScript turns down by its empty bundle path.
  return TScriptInfo();
}

// ---- parameters

TPtr<TValueConverter<float>> CreateScriptParameterConverter(const TRange<float>& range) {
  return TPtr<TValueConverter<float>>(new TValueConverter<float>(
      range, TString(), TString(), DefaultFloatDisplayFormat(), TString(u"%g")));
}

// Placeholder values for a node made by the registry. A stored identifier later replaces the name
// through OnIdentifierChanged.
TAudioScriptDeviceParameter::TAudioScriptDeviceParameter()
    : TAudioScriptDeviceParameter(TString(u"(N/A)"), TRange<float>{0.0f, 1.0f}, 0.0f) {}

// The name given here is also the identifier. The identifier is the stored member, and
// OnIdentifierChanged turns it back into the name when it changes.
TAudioScriptDeviceParameter::TAudioScriptDeviceParameter(const TString& name,
                                                         const TRange<float>& range,
                                                         float defaultValue)
    : TFilterDeviceParameter(name, range, defaultValue, kContinuousParameter, 0, kDeviceOnly),
      mIdentifier(name) {
  VELMORA_ADD_MEMBER(mIdentifier, kMemberStored);
  SetValueConverter(CreateScriptParameterConverter(range));
  UpdateElementName();
  mIdentifier.AddObserver(this, &TAudioScriptDeviceParameter::OnIdentifierChanged, kDeliverDirect);
  DisplayNameObservable().AddObserver(this, &TAudioScriptDeviceParameter::OnDisplayNameChanged,
                                      kDeliverDirect);
}

TAudioScriptDeviceParameter::~TAudioScriptDeviceParameter() = default;

// Gives this parameter the settings a script declared and keeps its current value where the new
// range allows it. The range is set first, since the clamping at the end relies on it.
void TAudioScriptDeviceParameter::ApplyDeclaration(const TRange<float>& range, float defaultValue,
                                                   int scalingMode, int scalingArgument) {
  DisplayNameObservable().SetValue(Name());
  SetRange(range);
  SetDefaultValue(defaultValue);
  SetValueKind(scalingMode);
  SetBipolar(scalingArgument);
  // A converter is built for one range, so a new range needs a new converter.
  SetValueConverter(CreateScriptParameterConverter(range));
  const float value = GuiValueObservable().Value();
  // With a range of 0 to 1 a value of 3 becomes 1, and 0.4 is not set again. NaN differs from
  // every number, itself included, so without the finite test it would always be passed on to
  // SetValue.
  if (std::isfinite(value) && value != ClampedToRange(value)) {
    SetValue(ClampedToRange(value));
  }
}

void TAudioScriptDeviceParameter::OnIdentifierChanged(TObservable* /*sender*/,
                                                      TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    SetName(mIdentifier.Value());
  }
}

void TAudioScriptDeviceParameter::OnDisplayNameChanged(TObservable* /*sender*/,
                                                       TNotificationKind kind) {
  if (kind == kNotifyBeforeChange) {
    return;
  }
  const std::string utf8 = DisplayName().CString(kStringEncodingUtf8);
  // Leaves one byte for the terminator, so a longer name is cut. The sizeof gives the buffer's
  // length only while mUtf8DisplayName is an array; for a pointer it would give the pointer's
  // size.
  const size_t length = std::min(utf8.size(), sizeof(mUtf8DisplayName) - 1);
  std::memcpy(mUtf8DisplayName, utf8.data(), length);
  mUtf8DisplayName[length] = '\0';
}

// ---- scripts

TLuaDeviceScript::TLuaDeviceScript(lua_State* state) : TScriptingEngineClient(state) {}

TLuaDeviceScript::~TLuaDeviceScript() { ReleaseScriptReferences(); }

void TLuaDeviceScript::ReleaseScriptReferences() {
  for (TLuaObject& handle : mHandles) {
    handle.Reset();
  }
}

// Keeps the global's value in the handle's slot, whatever its type; a name the script does not
// define gives nil, which is why callers test IsFunction first.
void TLuaDeviceScript::LookUp(THandle handle, const char* global) {
  lua_State* state = LuaState();
  lua_pushstring(state, global);
  // A raw read skips metamethods, so a script that guards its globals with "__index" raises no
  // error here. It replaces the pushed name with the value, so one pop restores the stack.
  lua_rawget(state, LUA_GLOBALSINDEX);
  mHandles[handle] = TLuaObject(state, -1);
  lua_pop(state, 1);
}

// "__process_audio" fills the kProcess slot here, while a meta device fills the same slot from
// "__process_output".
void TLuaAudioDeviceScript::LookUpFunctions() {
  LookUp(kInit, "__init");
  LookUp(kProcessInput, "__process_input");
  LookUp(kProcess, "__process_audio");
  LookUp(kFlushAudio, "__flush_audio");
}

// Looks up no "__flush_audio", so the kFlushAudio slot is not filled for a meta device.
void TLuaMetaDeviceScript::LookUpFunctions() {
  LookUp(kInit, "__init");
  LookUp(kProcessInput, "__process_input");
  LookUp(kProcess, "__process_output");
}

// ---- the script's "AudioDevice"

TAudioScriptDeviceImpl::TAudioScriptDeviceImpl(TAudioScriptDevice* device)
    : mScriptDevice(device), mDevice(device), mpParameterList(&device->ScriptParameters()) {
  // The stored identifier and display name can change after construction, when a document is read;
  // the observers pass them on to the device's type name and visible name.
  device->mIdentifier.AddObserver(this, &TAudioScriptDeviceImpl::OnIdentifierChanged);
  device->mDisplayName.AddObserver(this, &TAudioScriptDeviceImpl::OnDisplayNameChanged);
  Attach(device->ScriptParameters());
}

// Sets mMetaDevice where the other constructor sets mScriptDevice. AddParameter and
// OnIdentifierChanged tell the kind of device by which of the two is there.
TAudioScriptDeviceImpl::TAudioScriptDeviceImpl(TAudioScriptMetaDevice* device)
    : mMetaDevice(device), mDevice(device), mpParameterList(&device->ScriptParameters()) {
  device->mIdentifier.AddObserver(this, &TAudioScriptDeviceImpl::OnIdentifierChanged);
  device->mDisplayName.AddObserver(this, &TAudioScriptDeviceImpl::OnDisplayNameChanged);
  Attach(device->ScriptParameters());
}

TAudioScriptDeviceImpl::~TAudioScriptDeviceImpl() { DetachAll(); }

void TAudioScriptDeviceImpl::Attach(TDocumentList<TAudioScriptDeviceParameter>& parameters) {
  parameters.AddedObservable().AddObserver(this, &TAudioScriptDeviceImpl::OnParameterAdded,
                                           kDeliverDirect);
  parameters.RemovedObservable().AddObserver(this, &TAudioScriptDeviceImpl::OnParameterRemoved,
                                             kDeliverDirect);
}

void TAudioScriptDeviceImpl::AddParameter(const TString& name, float min, float max,
                                          float defaultValue) {
  // The test is on the calling thread, not on the function that calls, so a call from a thread
  // without the GUI role is refused.
  if (!InThreadRole(kThreadRoleGui)) {
    throw std::logic_error(
        "sorry. parameters can only be added in the device's '__init' function.");
  }
  TFilterDevice* pDevice = mDevice.Get();
  TDocumentList<TAudioScriptDeviceParameter>* pList = mpParameterList.Get();
  // The script holds a counted pointer to this object, which can therefore outlive the device and
  // its list.
  if (!pDevice || !pList) {
    throw std::logic_error("the device of this script is gone.");
  }
  // Asks the device and not only this list, so a name the device already uses for a parameter of
  // its own is refused too.
  if (pDevice->ParameterByName(name)) {
    throw std::logic_error(
        std::string("parameter names must be unique. a parameter with the name '") +
        name.CString(kStringEncodingSystem) + "' was already added.");
  }
  TPtr<TAudioScriptDeviceParameter> pParameter(
      new TAudioScriptDeviceParameter(name, TRange<float>{min, max}, defaultValue));
  // Set before the parameter joins the list, because the append makes OnParameterAdded hand it to
  // the device.
  pParameter->SetAppliesImmediately(mMetaDevice.Get() ? 1 : 0);
  // This second list keeps its own reference to what the script declared. ApplyDeclaredParameters
  // reads it after a document was loaded, and LoadScript uses it to undo a failed "__init".
  mDeclaredParameters.Append(pParameter);
  pList->Append(pParameter.Get());
}

void TAudioScriptDeviceImpl::SaveParameterValues(TParameterValues& values) const {
  // Old content goes first, so a device that is gone leaves an empty list.
  values.ReleaseAll();
  if (TDocumentList<TAudioScriptDeviceParameter>* pList = mpParameterList.Get()) {
    for (int i = 0; i < pList->NodeCount(); ++i) {
      values.Append({pList->At(i)->Name(), pList->At(i)->Value()});
    }
  }
}

// Matches by name, since a reload makes new parameter objects. If "Gain" was saved at 0.7 and the
// new script declares "Gain" and "Mix", "Gain" gets 0.7 and "Mix" keeps its default.
void TAudioScriptDeviceImpl::RestoreParameterValues(const TParameterValues& values) const {
  TDocumentList<TAudioScriptDeviceParameter>* pList = mpParameterList.Get();
  if (!pList) {
    return;
  }
  for (int i = 0; i < pList->NodeCount(); ++i) {
    TAudioScriptDeviceParameter* pParameter = pList->At(i);
    for (const auto& value : values) {
      if (value.mFirst == pParameter->Name()) {
        pParameter->SetValue(value.mSecond);
        break;
      }
    }
  }
}

// Gives the parameters in the list the range, default and kind that the script declared under the
// same name. A parameter without a matching declaration stays as it is.
void TAudioScriptDeviceImpl::ApplyDeclaredParameters() {
  TFilterDevice* pDevice = mDevice.Get();
  TDocumentList<TAudioScriptDeviceParameter>* pList = mpParameterList.Get();
  if (!pDevice || !pList) {
    return;
  }
  // Sent after the early return, so each changing notice is followed by its changed notice below.
  pDevice->NotifyParameterSetChanging();
  for (int i = 0; i < pList->NodeCount() && !mDeclaredParameters.IsEmpty(); ++i) {
    TAudioScriptDeviceParameter* pParameter = pList->At(i);
    for (const TPtr<TAudioScriptDeviceParameter>& pDeclared : mDeclaredParameters) {
      if (pDeclared->Name() == pParameter->Name()) {
        pParameter->ApplyDeclaration(pDeclared->Range(), pDeclared->DefaultValue(),
                                     pDeclared->ValueKind(), pDeclared->Bipolar());
        break;
      }
    }
  }
  pDevice->NotifyParameterSetChanged();
}

void TAudioScriptDeviceImpl::OnParameterAdded(TObservable* sender, TNotificationKind kind) {
  FollowParameterList(sender, kind, true);
}

void TAudioScriptDeviceImpl::OnParameterRemoved(TObservable* sender, TNotificationKind kind) {
  FollowParameterList(sender, kind, false);
}

// Mirrors a change of the list into the device. The list's before and after notices become the
// changing and changed notices of the parameter set, with the actual add or remove between them.
void TAudioScriptDeviceImpl::FollowParameterList(TObservable* sender, TNotificationKind kind,
                                                 bool added) {
  TFilterDevice* pDevice = mDevice.Get();
  if (!pDevice) {
    return;
  }
  if (kind == kNotifyBeforeChange) {
    pDevice->NotifyParameterSetChanging();
  } else if (kind == kNotifyAfterChange) {
    // The sender is the event that carries the node. The static cast below holds because the
    // observed list takes only script parameters.
    if (const auto* pEvent = dynamic_cast<const TDocumentListNodeEvent*>(sender)) {
      auto* pParameter = static_cast<TFilterDeviceParameter*>(pEvent->Node());
      if (added) {
        pDevice->AddParameter(pParameter);
      } else {
        pDevice->RemoveParameter(pParameter);
      }
    }
    pDevice->NotifyParameterSetChanged();
  }
}

void TAudioScriptDeviceImpl::OnIdentifierChanged(TObservable* sender, TNotificationKind kind) {
  const auto* pIdentifier = dynamic_cast<const TObservableBaseType<TString>*>(sender);
  // An empty identifier is ignored, so the device keeps the type name it was constructed with.
  if (kind != kNotifyAfterChange || !pIdentifier || pIdentifier->Value().IsEmpty()) {
    return;
  }
  if (TAudioScriptDevice* pDevice = mScriptDevice.Get()) {
    pDevice->SetScriptTypeName(pIdentifier->Value());
  } else if (TAudioScriptMetaDevice* pMeta = mMetaDevice.Get()) {
    pMeta->SetScriptTypeName(pIdentifier->Value());
  }
}

void TAudioScriptDeviceImpl::OnDisplayNameChanged(TObservable* sender, TNotificationKind kind) {
  const auto* pName = dynamic_cast<const TObservableBaseType<TString>*>(sender);
  if (kind == kNotifyAfterChange && pName && !pName->Value().IsEmpty()) {
    if (TFilterDevice* pDevice = mDevice.Get()) {
      pDevice->SetDisplayName(pName->Value());
    }
  }
}

// ---- the devices

template <typename TBase, typename TScript>
template <typename... TExtra>
TAudioScriptDeviceBase<TBase, TScript>::TAudioScriptDeviceBase(
    const TAudioScriptDeviceHost::TScriptInfo& info, const char16_t* defaultName, TExtra... extra)
    : TBase(info.mIdentifier.IsEmpty() ? TString(defaultName) : info.mIdentifier,
            info.mDisplayName.IsEmpty() ? TString(defaultName) : info.mDisplayName, TString(),
            extra...),
      mIdentifier(info.mIdentifier),
      mDisplayName(info.mDisplayName),
      mpParameters(new TDocumentList<TAudioScriptDeviceParameter>()) {}

template <typename TBase, typename TScript>
TAudioScriptDeviceBase<TBase, TScript>::~TAudioScriptDeviceBase() = default;

// Called from the body of each final class's constructor, since it casts this object to that class
// and lets a script work on it. The device impl comes first: it has to observe the parameter list
// before "__init" adds to it, and LoadScript uses it.
template <typename TBase, typename TScript>
void TAudioScriptDeviceBase<TBase, TScript>::FinishConstruction(
    const TAudioScriptDeviceHost::TScriptInfo& info) {
  if constexpr (kIsMeta) {
    mpDeviceImpl = new TAudioScriptDeviceImpl(static_cast<TAudioScriptMetaDevice*>(this));
  } else {
    mpDeviceImpl = new TAudioScriptDeviceImpl(static_cast<TAudioScriptDevice*>(this));
  }
  this->AddMember(&mIdentifier, MemberElementName(u"mIdentifier"), kMemberStored);
  this->AddMember(&mDisplayName, MemberElementName(u"mDisplayName"), kMemberStored);
  if constexpr (kIsMeta) {
    this->AddDestTrackParameter();
    this->AddDestEffectParameter();
    this->AddDestParameterParameter();
  }
  this->AddChildNode(mpParameters.Get(), MemberElementName(u"mpParameters"), kMemberStored);
  this->UpdateElementName();
  mIdentifier.AddObserver(this, &TAudioScriptDeviceBase::OnIdentifierChanged);
  // A node made by the registry ends here and loads its script from OnIdentifierChanged once its
  // identifier is set.
  if (info.mIdentifier.IsEmpty()) {
    return;
  }
  TLoaded loaded = LoadScript();
  if (!loaded.first || !loaded.second) {
    mStatus = TString(TAudioScriptStatus::kCompileError);
    // The throw leaves the constructor, so a device asked for with a script that does not load
    // never comes into being. OnIdentifierChanged instead keeps the device and only sets its
    // status.
    throw TReadableException(TString::Format(
        TString(u"Failed to initialize the script plugin '%s'."), mDisplayName.Value()));
  }
  mStatus = TString(TAudioScriptStatus::kRunning);
  SetLoaded(std::move(loaded));
}

template <typename TBase, typename TScript>
typename TAudioScriptDeviceBase<TBase, TScript>::TLoaded
TAudioScriptDeviceBase<TBase, TScript>::LoadScript() {
  // The script is looked up in the host's list by the current identifier, not taken from the info
  // the constructor got. An identifier the host does not know fails without an error message.
  const TAudioScriptDeviceHost* pHost = TAudioScriptDeviceHost::Instance();
  const TAudioScriptDeviceHost::TScriptInfo info =
      pHost ? pHost->FindScript(mIdentifier.Value()) : TAudioScriptDeviceHost::TScriptInfo();
  // No separator is added, so the bundle path has to end in one: "Echo/" gives "Echo/main.lua".
  const TString mainScript = info.mBundlePath + TString(u"main.lua");
  if (info.mBundlePath.IsEmpty() || !FileExists(mainScript)) {
    return {};
  }
  // Each load gets its own engine, so globals of an earlier load do not carry over. The previous
  // engine stays in mpScriptingEngine until SetLoaded replaces it.
  TPtr<TScriptingEngine> pEngine(new TReservedScriptingEngine(kAudioScriptReserveBytes));
  pEngine->SetAuthor(info.mAuthor);
  // From here on the declared list holds only what this load adds, which the cleanup below relies
  // on.
  mpDeviceImpl->ClearDeclaredParameters();
  if constexpr (kIsMeta) {
    SetUpLuaMetaDeviceEnvironment(pEngine.Get());
  } else {
    SetUpLuaAudioDeviceEnvironment(pEngine.Get());
  }
  TString output;
  TString error;
  if (!pEngine->ExecuteScript(mainScript, output, error)) {
    ShowScriptLoadError(info, error, kIsMeta ? kScriptToolErrorTitle : kScriptErrorTitle);
    return {};
  }
  lua_State* state = pEngine->LuaState();
  TScriptingEngineCallScope call(pEngine.Get());
  // The stack goes back to this height on success and on failure alike.
  const int top = lua_gettop(state);
  TPtr<TScript> pScript;
  try {
    pScript = new TScript(state);
    pScript->LookUpFunctions();
    // "__init" is optional; a script without it loads but declares no parameters.
    if (pScript->IsFunction(TLuaDeviceScript::kInit)) {
      TLuaConverter<TPtr<TAudioScriptDeviceImpl>>::Push(state, mpDeviceImpl);
      // The reference is taken while the value is on top of the stack, and keeps it for the call
      // after the pop.
      const TLuaObject device(state, -1);
      lua_pop(state, 1);
      pScript->Handle(TLuaDeviceScript::kInit).Call(&device, 1);
    }
  } catch (const std::exception& exception) {
    // TakeErrorMessage gets its text from the Lua stack. A TLuaCallError counts as having left it
    // there; the text of another exception is pushed first.
    if (!dynamic_cast<const TLuaCallError*>(&exception)) {
      lua_pushstring(state, exception.what());
    }
    TScriptingEngine::TakeErrorMessage(state);
    lua_settop(state, top);
    // What the failed script declared does not stay.
    for (const TPtr<TAudioScriptDeviceParameter>& pDeclared : mpDeviceImpl->DeclaredParameters()) {
      // Goes backwards, so an erase does not shift the entries still to be checked. Entries are
      // compared by address and not by name, so only objects made by this load are removed.
      for (int i = mpParameters->NodeCount() - 1; i >= 0; --i) {
        if (mpParameters->At(i) == pDeclared.Get()) {
          mpParameters->Erase(i);
        }
      }
    }
    // Cleared only after the loop, which still walks this list.
    mpDeviceImpl->ClearDeclaredParameters();
    ShowScriptLoadError(info, pEngine->LastError(),
                        kIsMeta ? kScriptErrorTitle : kScriptToolErrorTitle);
    return {};
  }
  lua_settop(state, top);
  return {pEngine, pScript};
}

// Observers hear the before notice while the old engine and script are still set, and the after
// notice once SetLoaded has replaced them. A failed load leaves both empty.
template <typename TBase, typename TScript>
void TAudioScriptDeviceBase<TBase, TScript>::ReloadScript() {
  mScriptReloaded.NotifyBeforeChange();
  TAudioScriptDeviceImpl::TParameterValues values;
  mpDeviceImpl->SaveParameterValues(values);
  TList<TPtr<TAudioScriptDeviceParameter>> removed;
  // The list has to be empty before the load, or AddParameter would refuse the names as already in
  // use. Entries are taken from the end and inserted at the front: from A, B, C come C, B, A, and
  // "removed" again reads A, B, C. Its pointers keep the parameters alive for a failed load.
  while (mpParameters->NodeCount() > 0) {
    const int last = mpParameters->NodeCount() - 1;
    removed.Insert(TPtr<TAudioScriptDeviceParameter>(mpParameters->At(last)), 0);
    mpParameters->Erase(last);
  }
  TLoaded loaded = LoadScript();
  if (loaded.first) {
    mStatus = TString(TAudioScriptStatus::kRunning);
    // Runs after "__init", so the saved values replace the defaults the new script has just set.
    mpDeviceImpl->RestoreParameterValues(values);
  } else {
    // A failed load keeps the parameters (and so their values) it found.
    mStatus = TString(TAudioScriptStatus::kCompileError);
    for (const TPtr<TAudioScriptDeviceParameter>& pParameter : removed) {
      mpParameters->Append(pParameter.Get());
    }
  }
  SetLoaded(std::move(loaded));
  mScriptReloaded.NotifyAfterChange();
}

template <typename TBase, typename TScript>
void TAudioScriptDeviceBase<TBase, TScript>::LoadingEnds(bool success) {
  TBase::LoadingEnds(success);
  // Comes once the base class has finished loading, so that parameters read from a document take
  // on the ranges and defaults of the script, with their values clamped to them.
  mpDeviceImpl->ApplyDeclaredParameters();
}

template <typename TBase, typename TScript>
void TAudioScriptDeviceBase<TBase, TScript>::OnIdentifierChanged(TObservable* /*sender*/,
                                                                 TNotificationKind kind) {
  if (kind != kNotifyAfterChange || mIdentifier.Value().IsEmpty()) {
    return;
  }
  // Does not throw, so a document whose script is missing or broken still gets its device, with
  // the compile error status and neither engine nor script.
  TLoaded loaded = LoadScript();
  mStatus =
      TString(loaded.first ? TAudioScriptStatus::kRunning : TAudioScriptStatus::kCompileError);
  SetLoaded(std::move(loaded));
}

template <typename TBase, typename TScript>
void TAudioScriptDeviceBase<TBase, TScript>::SetLoaded(TLoaded loaded) {
  mpScriptingEngine = loaded.first;
  mpScript = loaded.second;
}

// The template's members are defined in this file, so other files can only link to the two
// variants instantiated here. The lines have to follow the definitions, since members defined
// later would not be included.
template class TAudioScriptDeviceBase<TEffectDevice, TLuaAudioDeviceScript>;
template class TAudioScriptDeviceBase<TMetaDevice, TLuaMetaDeviceScript>;

TAudioScriptDevice::TAudioScriptDevice(const TAudioScriptDeviceHost::TScriptInfo& info)
    : TAudioScriptDeviceBase(info, u"AudioScriptDevice") {
  FinishConstruction(info);
}

TAudioScriptDevice::~TAudioScriptDevice() = default;

TAudioScriptMetaDevice::TAudioScriptMetaDevice(const TAudioScriptDeviceHost::TScriptInfo& info)
    : TAudioScriptDeviceBase(info, u"AudioScriptMetaDevice", 1) {
  FinishConstruction(info);
  // Reads the destination of link 0, so it comes after FinishConstruction has added the
  // destination parameters.
  UpdateShortName();
}

TAudioScriptMetaDevice::~TAudioScriptMetaDevice() = default;

void TAudioScriptMetaDevice::UpdateShortName() {
  const TFilterDeviceParameter* pDestination = Link(0).DestinationParameter();
  // A destination shown as "Cutoff" gives "*CM>Cutoff"; without a destination the name is
  // "*CM>None".
  SetShortName(TString(u"*CM>") + (pDestination ? pDestination->DisplayName() : TString(u"None")));
}

}  // namespace velmora
