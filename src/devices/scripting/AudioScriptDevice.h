#pragma once

#include <type_traits>
#include <utility>

#include "document/nodes/DocumentListTemplate.h"
#include "document/observables/Observable.h"
#include "foundation/threads/Singleton.h"
#include "model/devices/FilterDevice.h"
#include "model/devices/FilterDeviceParameter.h"
#include "model/devices/MetaDevice.h"
#include "scripting/engine/LuaObject.h"
#include "scripting/engine/ScriptingEngine.h"
#include "scripting/engine/ScriptingEngineClient.h"

namespace velmora {

// The script bundles the instance knows and the registration of the
// script device classes. The list stays empty unless someone adds to it
// before documents are read; every device of an unknown script then loads
// without a script. One per plug-in instance; GUI role.
class TAudioScriptDeviceHost : public TSingleton<TAudioScriptDeviceHost> {
 public:
  struct TScriptInfo {
    // Ends with a path separator; the main script is the path + "main.lua".
    TString mBundlePath;
    TString mIdentifier;
    TString mDisplayName;
    TString mAuthor;
  };

  // Hands the view and DSP factories the creators of both device classes.
  TAudioScriptDeviceHost();
  ~TAudioScriptDeviceHost() override;

  // The document classes, then the instance's host.
  static void RegisterClasses();
  static void UnregisterClasses();

  bool IsScriptEditingEnabled() const { return mScriptEditingEnabled; }
  void SetScriptEditingEnabled(bool enabled) { mScriptEditingEnabled = enabled; }
  TList<TScriptInfo>& Scripts() { return mScripts; }
  // A copy of the first entry of the identifier, or an empty record.
  TScriptInfo FindScript(const TString& identifier) const;

 private:
  bool mScriptEditingEnabled = false;
  TList<TScriptInfo> mScripts;
};

// A parameter a script declared, or one read from a document before its
// script told its range. Its name string is stored as "Identifier".
class TAudioScriptDeviceParameter : public TFilterDeviceParameter {
 public:
  // As the class registry makes it: "(N/A)", 0 .. 1.
  TAudioScriptDeviceParameter();
  TAudioScriptDeviceParameter(const TString& name, const TRange<float>& range, float defaultValue);
  ~TAudioScriptDeviceParameter() override;

  // The display name becomes the name string, the range, default and
  // scaling those of the script's declaration.
  // A value outside the new range is clamped into it.
  void ApplyDeclaration(const TRange<float>& range, float defaultValue, int scalingMode,
                        int scalingArgument);
  bool HasRangeBeforeLoading() const override { return false; }

  // The display name as UTF-8, kept for the audio thread, which must not
  // convert texts.
  const char* Utf8DisplayName() const { return mUtf8DisplayName; }

  TObservableBaseType<TString> mIdentifier;

 private:
  void OnIdentifierChanged(TObservable* sender, TNotificationKind kind);
  void OnDisplayNameChanged(TObservable* sender, TNotificationKind kind);

  char mUtf8DisplayName[256] = {};
};

// The value converter of script parameters: the range, no unit, "%g".
TPtr<TValueConverter<float>> CreateScriptParameterConverter(const TRange<float>& range);

// The Lua functions of a loaded script, looked up once after its main
// script ran, and the buffer tables of the audio side. The handles go
// when the engine closes or the object dies.
class TLuaDeviceScript : public TReferenceCountable, public TScriptingEngineClient {
 public:
  enum THandle : int {
    kInit = 0,
    kProcessInput = 1,
    // "__process_audio" or "__process_output"
    kProcess = 2,
    kFlushAudio = 3,
    kLeftBuffer = 4,
    kRightBuffer = 5,
    kHandleCount = 6
  };

  explicit TLuaDeviceScript(lua_State* state);
  ~TLuaDeviceScript() override;
  bool DeleteInGuiThread() const override { return true; }
  bool ReadyToBeDeleted() override { return true; }

  void ReleaseScriptReferences() override;
  // Raw reads of the globals the kind looks up.
  virtual void LookUpFunctions() = 0;

  TLuaObject& Handle(THandle handle) { return mHandles[handle]; }
  const TLuaObject& Handle(THandle handle) const { return mHandles[handle]; }
  // Whether the handle holds a Lua function.
  bool IsFunction(THandle handle) const { return mHandles[handle].Type() == LUA_TFUNCTION; }

 protected:
  void LookUp(THandle handle, const char* global);

 private:
  TLuaObject mHandles[kHandleCount];
};

// "__init", "__process_input", "__process_audio", "__flush_audio" and the
// two buffer tables.
class TLuaAudioDeviceScript : public TLuaDeviceScript {
 public:
  using TLuaDeviceScript::TLuaDeviceScript;
  void LookUpFunctions() override;
};

// "__init", "__process_input", "__process_output".
class TLuaMetaDeviceScript : public TLuaDeviceScript {
 public:
  using TLuaDeviceScript::TLuaDeviceScript;
  void LookUpFunctions() override;
};

class TAudioScriptDevice;
class TAudioScriptMetaDevice;

// What a script sees as its "AudioDevice": it declares the device's
// parameters and keeps the device's parameter set in step with its list.
// GUI role.
class TAudioScriptDeviceImpl : public TGuiObject {
 public:
  using TParameterValues = TList<TPair<TString, float>>;

  TAudioScriptDeviceImpl(TAudioScriptDevice* device);
  TAudioScriptDeviceImpl(TAudioScriptMetaDevice* device);
  ~TAudioScriptDeviceImpl() override;

  // "add_parameter": throws std::logic_error outside the GUI thread and
  // for a name the device has already.
  void AddParameter(const TString& name, float min, float max, float defaultValue);

  void SaveParameterValues(TParameterValues& values) const;
  void RestoreParameterValues(const TParameterValues& values) const;
  // Stored parameters take the declaration of the same name.
  void ApplyDeclaredParameters();

  const TList<TPtr<TAudioScriptDeviceParameter>>& DeclaredParameters() const {
    return mDeclaredParameters;
  }
  void ClearDeclaredParameters() { mDeclaredParameters.ReleaseAll(); }

 private:
  void Attach(TDocumentList<TAudioScriptDeviceParameter>& parameters);
  void OnParameterAdded(TObservable* sender, TNotificationKind kind);
  void OnParameterRemoved(TObservable* sender, TNotificationKind kind);
  // The device's parameter set follows its list, inside the device's
  // parameter-set notification.
  void FollowParameterList(TObservable* sender, TNotificationKind kind, bool added);
  void OnIdentifierChanged(TObservable* sender, TNotificationKind kind);
  void OnDisplayNameChanged(TObservable* sender, TNotificationKind kind);

  TList<TPtr<TAudioScriptDeviceParameter>> mDeclaredParameters;
  TWeakPtr<TAudioScriptMetaDevice> mMetaDevice;
  TWeakPtr<TAudioScriptDevice> mScriptDevice;
  TWeakPtr<TFilterDevice> mDevice;
  TWeakPtr<TDocumentList<TAudioScriptDeviceParameter>> mpParameterList;
};

// The statuses a script device shows.
struct TAudioScriptStatus {
  static constexpr const char16_t* kRunning = u"Up and running...";
  static constexpr const char16_t* kCompileError = u"*Compile Error!*";
  static constexpr const char16_t* kRuntimeError = u"*Runtime Error!*";
};

// What both script devices share over their own base (the effect device or
// the meta device with one link): the script's identifier and name, its
// parameters, the loaded engine and script, the status and the reload.
template <typename TBase, typename TScript>
class TAudioScriptDeviceBase : public TBase {
 public:
  using TScriptType = TScript;
  using TLoaded = std::pair<TPtr<TScriptingEngine>, TPtr<TScript>>;
  static constexpr bool kIsMeta = std::is_base_of_v<TMetaDevice, TBase>;

  ~TAudioScriptDeviceBase() override;

  // The script named by mIdentifier in a new engine; both null when none
  // could be loaded (a message tells why, unless the script is unknown).
  TLoaded LoadScript();
  // Loads again, keeping the values of parameters declared again. A load
  // that fails puts the former parameters back.
  void ReloadScript();

  void LoadingEnds(bool success) override;

  const TPtr<TScriptingEngine>& ScriptingEngine() const { return mpScriptingEngine; }
  const TPtr<TScript>& Script() const { return mpScript; }
  TString Status() const { return mStatus.Value(); }
  TObservableBaseType<TString>& StatusObservable() { return mStatus; }
  TObservableBang& ScriptReloadedObservable() { return mScriptReloaded; }
  TDocumentList<TAudioScriptDeviceParameter>& ScriptParameters() const { return *mpParameters; }
  TAudioScriptDeviceImpl* DeviceImpl() const { return mpDeviceImpl.Get(); }
  // The device's kind follows the script's identifier.
  void SetScriptTypeName(const TString& identifier) { this->SetDeviceTypeName(identifier); }

  TObservableBaseType<TString> mIdentifier;
  TObservableBaseType<TString> mDisplayName;

 protected:
  // The default name stands in for an empty identifier or display name;
  // the extra arguments go to the base (the meta device's link count).
  template <typename... TExtra>
  TAudioScriptDeviceBase(const TAudioScriptDeviceHost::TScriptInfo& info,
                         const char16_t* defaultName, TExtra... extra);
  // Steps the constructor runs once the derived device is whole.
  void FinishConstruction(const TAudioScriptDeviceHost::TScriptInfo& info);

 private:
  void OnIdentifierChanged(TObservable* sender, TNotificationKind kind);
  void SetLoaded(TLoaded loaded);

  TPtr<TDocumentList<TAudioScriptDeviceParameter>> mpParameters;
  TPtr<TScriptingEngine> mpScriptingEngine;
  TPtr<TScript> mpScript;
  TObservableBaseType<TString> mStatus;
  TObservableBang mScriptReloaded;
  TPtr<TAudioScriptDeviceImpl> mpDeviceImpl;
};

// An effect whose audio a Lua script processes block by block.
class TAudioScriptDevice : public TAudioScriptDeviceBase<TEffectDevice, TLuaAudioDeviceScript> {
 public:
  // Throws TReadableException when the info names a script that fails to
  // load.
  explicit TAudioScriptDevice(const TAudioScriptDeviceHost::TScriptInfo& info);
  ~TAudioScriptDevice() override;
};

// A meta device with one link whose script computes, at every tick and
// parameter change, the value it writes into the destination.
class TAudioScriptMetaDevice : public TAudioScriptDeviceBase<TMetaDevice, TLuaMetaDeviceScript> {
 public:
  explicit TAudioScriptMetaDevice(const TAudioScriptDeviceHost::TScriptInfo& info);
  ~TAudioScriptMetaDevice() override;

  // "*CM>" and the destination parameter's name, or "*CM>None".
  void UpdateShortName() override;
};

extern template class TAudioScriptDeviceBase<TEffectDevice, TLuaAudioDeviceScript>;
extern template class TAudioScriptDeviceBase<TMetaDevice, TLuaMetaDeviceScript>;

}  // namespace velmora
