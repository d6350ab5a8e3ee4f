#pragma once

#include <atomic>

#include "document/observables/Observable.h"
#include "document/observables/Serializable.h"
#include "foundation/files/Directory.h"
#include "foundation/memory/List.h"
#include "foundation/memory/ReferenceCountable.h"
#include "foundation/text/String.h"

namespace velmora {

// The plug-in architectures, by the index a hosted plug-in reports.
enum TPluginArchitecture : int {
  kPluginArchitectureNone = -1,
  kPluginArchitectureAu = 0,
  kPluginArchitectureVst = 1,
  kPluginArchitectureLadspa = 2,
  kPluginArchitectureDssi = 3,
  kPluginArchitectureCount = 4
};

// What a plug-in tells of one of its parameters.
struct TAudioPluginParameterInfo {
  TString mName;
  TString mUnitLabel;
  // 0 .. 1.
  float mValue = 0.0f;
  bool mIsSwitch = false;
  // The names of its values, when it names them.
  TList<TString> mValueNames;
};

// Where an editor window stands on the screen; (-1, -1) until it was shown.
// Its text form is "x,y".
struct TPluginWindowPosition {
  int mX = -1;
  int mY = -1;
  bool operator==(const TPluginWindowPosition&) const = default;
};
void ValueToText(const TPluginWindowPosition& value, TString& text);
bool TextToValue(const TString& text, TPluginWindowPosition& value);

// A plug-in's own editor window.
class TAudioPluginEditor : public TReferenceCountable {
 public:
  // The window opens at the position and writes its place back into it
  // when it closes.
  virtual void OpenEditor(TObservableBaseType<TPluginWindowPosition>& position,
                          void* parentWindow) = 0;
  virtual void CloseEditor() = 0;
  virtual bool IsOpen() const = 0;
};

// The notice of a parameter the plug-in changed itself: the index and the
// value, valid while the notification runs.
class TAudioPluginParameterAutomatedObservable : public TObservableBang {
 public:
  int Index() const { return mIndex; }
  float Value() const { return mValue; }
  void Fire(int index, float value);

 private:
  int mIndex = -1;
  float mValue = 0.0f;
};

// A hosted plug-in object as the device model uses it. The architecture's
// wrapper implements the virtual operations; the base keeps what every
// wrapper shares: the cached parameter values, the flags, the settings,
// the remembered folders and the notices the plug-in device observes.
// Loading and saving program and bank files throw TReadableException.
class TAudioPlugin : public TReferenceCountable {
 public:
  TAudioPlugin();
  ~TAudioPlugin() override;

  // ---- what the plug-in is
  virtual int Architecture() const = 0;
  virtual TString Name() const = 0;
  virtual bool IsInstrument() const = 0;

  // ---- parameters (values 0 .. 1)
  virtual int ParameterCount() const = 0;
  // The live value, asked of the plug-in.
  virtual float ParameterValue(int index) const = 0;
  virtual void SetParameter(int index, float value) = 0;
  virtual TAudioPluginParameterInfo ParameterInfo(int index) const = 0;
  // Whether the plug-in turns values of the parameter into text and back.
  virtual bool CanConvertParameterText(int index) const = 0;
  virtual TString ParameterText(int index) const = 0;
  virtual bool SetParameterFromText(int index, const TString& text) = 0;
  virtual TString ParameterTextOfValue(int index, float value) const = 0;
  virtual bool ParameterValueOfText(int index, const TString& text, float& value) const = 0;

  // ---- programs
  virtual bool ManagesPrograms() const = 0;
  virtual int ProgramCount() const = 0;
  virtual int CurrentProgram() const = 0;
  virtual void SetProgram(int index) = 0;
  virtual bool AllowsProgramRename() const = 0;
  virtual TString ProgramName(int index) const = 0;
  virtual TString CurrentProgramName() const = 0;
  virtual void SetCurrentProgramName(const TString& name) = 0;
  // Around a walk that replaces programs or parameters.
  virtual void BeginSetProgram() {}
  virtual void EndSetProgram() {}

  // ---- state
  virtual bool StoresStateAsChunk() const = 0;
  virtual TByteArray Chunk() = 0;
  virtual void SetChunk(const void* data, int size) = 0;

  // ---- program and bank files
  virtual TString BankFileWildcard() const = 0;
  virtual void LoadBankFile(const TString& path) = 0;
  virtual void SaveBankFile(const TString& path) = 0;
  virtual TString ProgramFileWildcard() const = 0;
  virtual void LoadProgramFile(const TString& path) = 0;
  virtual void SaveProgramFile(const TString& path) = 0;

  // ---- buses
  virtual int InputCount() const = 0;
  virtual void ConnectInput(int bus, bool on) = 0;
  virtual int OutputCount() const = 0;
  virtual TString OutputName(int index) const = 0;
  virtual void ConnectOutput(int bus, bool on) = 0;

  // ---- editor: null without one
  virtual TAudioPluginEditor* Editor() const { return nullptr; }

  // ---- the wrapper's side of the shared operations
  // Switches processing on or off.
  virtual void Activate(bool on) = 0;
  // The plug-in's own choice, read when it is instantiated.
  virtual bool DefaultAutoSuspend() const { return true; }
  // After the track link changed; a bridged plug-in passes it on.
  virtual void TrackLinkChanged() {}

  // ---- shared operations
  // The value last read or written; the live value before the first read.
  float CachedParameterValue(int index) const;
  // Reads every parameter into the cache.
  void RefreshCachedValues();
  void SetParameterAndNotify(int index, float value);
  // Selects the program unless it is current (forced: always).
  void ChangeProgram(int index, bool forced);
  void SetCurrentProgramNameIfChanged(const TString& name);
  void SetActive(bool on);
  bool IsActive() const { return mActive.load(); }
  // Opened, and its server (if any) still connected.
  bool IsAlive() const { return mAlive.load(); }
  void SetAlive(bool alive) { mAlive = alive; }
  bool IsBridged() const { return mBridged; }
  void SetBridged(bool bridged) { mBridged = bridged; }

  // ---- settings
  bool NeedsStaticProcessingBuffer() const { return mStaticProcessing; }
  void SetNeedsStaticProcessingBuffer(bool flag) { mStaticProcessing = flag; }
  bool AutoSuspendingEnabled() const { return mAutoSuspending; }
  void SetAutoSuspendingEnabled(bool flag) { mAutoSuspending = flag; }
  bool SupportsMultiProcessors() const { return mMultiProcessors; }
  void SetSupportsMultiProcessors(bool flag) { mMultiProcessors = flag; }
  // The owning track's index and the instrument's.
  void SetTrackLink(int track, int instrument);
  int LinkedTrack() const { return mLinkedTrack; }
  int LinkedInstrument() const { return mLinkedInstrument; }

  // ---- folders of program and bank files; the default is the user's
  // documents folder until one was used.
  TDirectory PresetFolderOrDefault() const;
  void StorePresetFolder(const TDirectory& folder) { mPresetFolder = folder; }
  TDirectory BankFolderOrDefault() const;
  void StoreBankFolder(const TDirectory& folder) { mBankFolder = folder; }
  bool SupportsBanks() const { return ManagesPrograms() && !BankFileWildcard().IsEmpty(); }

  // ---- notices
  // After the host asked to update the display: cached values re-read.
  TObservable& DisplayUpdatedObservable() { return mDisplayUpdated; }
  TObservable& ProgramChangedObservable() { return mProgramChanged; }
  TObservable& BusSetupChangedObservable() { return mBusSetupChanged; }
  TObservable& EditorMouseDownObservable() { return mEditorMouseDown; }
  TAudioPluginParameterAutomatedObservable& ParameterAutomatedObservable() {
    return mParameterAutomated;
  }

  // ---- what the wrapper calls when the plug-in tells the host something
  void NotifyDisplayUpdated();
  void NotifyProgramChanged() { mProgramChanged.NotifyChange(); }
  // Logs "Plugin '%s' requested bus setup changes..." first.
  void NotifyBusSetupChanged();
  void NotifyEditorMouseDown() { mEditorMouseDown.NotifyChange(); }
  void NotifyParameterAutomated(int index, float value);

 private:
  TList<float> mCachedValues;
  std::atomic<bool> mActive{false};
  std::atomic<bool> mAlive{true};
  bool mBridged = false;
  bool mStaticProcessing = false;
  bool mAutoSuspending = true;
  bool mMultiProcessors = false;
  int mLinkedTrack = -1;
  int mLinkedInstrument = -1;
  TDirectory mPresetFolder;
  TDirectory mBankFolder;
  TObservableBang mDisplayUpdated;
  TObservableBang mProgramChanged;
  TObservableBang mBusSetupChanged;
  TObservableBang mEditorMouseDown;
  TAudioPluginParameterAutomatedObservable mParameterAutomated;
};

// The host's way of creating plug-ins, installed by the plug-in host (null
// until then, and every request answers null).
using TPluginInstanceCreator = TPtr<TAudioPlugin> (*)(int architecture, const TString& identifier,
                                                      int sampleRate, int blockSize);
void SetPluginInstanceCreator(TPluginInstanceCreator creator);
// A live plug-in, or null (the host logs why).
TPtr<TAudioPlugin> CreatePluginInstance(int architecture, const TString& identifier, int sampleRate,
                                        int blockSize);

}  // namespace velmora
