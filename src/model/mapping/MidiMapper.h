#pragma once

#include "document/nodes/DocumentListTemplate.h"
#include "model/devices/MidiMapping.h"

struct lua_State;

namespace velmora {

class TDocumentListBase;
class TFilterDevice;
class TFilterDeviceContainer;
class TFilterDeviceParameter;
class TMidiMapper;
class TScriptingEngine;

// What the MIDI mapper walks in its song: the lists of tracks (elements
// are TTrack) and instruments. The song implements it.
class TMidiMappingSong {
 public:
  virtual ~TMidiMappingSong() = default;
  virtual TDocumentListBase* MidiMappingTrackList() = 0;
  virtual TDocumentListBase* MidiMappingInstrumentList() = 0;
};

// What an instrument shows the MIDI mapper: the macros whose mappings
// count, and its lists of device containers (modulation sets, effect
// chains). The instrument implements it.
class TMidiMappingInstrument {
 public:
  virtual ~TMidiMappingInstrument() = default;
  virtual void CollectMidiMappingMacros(TList<TFilterDeviceParameter*>& macros) const = 0;
  virtual void CollectMidiMappingContainerLists(TList<TDocumentListBase*>& lists) const = 0;
};

// One mapping added, removed or changed: a snapshot of the mapping taken
// when the event was built.
class TMidiMappingAddedRemovedOrChangedObservable : public TObservableOneShotBang {
 public:
  enum TEventKind : int { kAdded = 0, kRemoved = 1, kChanged = 2 };

  TMidiMappingAddedRemovedOrChangedObservable(int eventKind, TMidiMapping* mapping);

  int mEventKind;
  int mMappingMode;
  int mChannel;
  int mNumber;
  int mControllerMode;
  int mNoteMode;
  float mMin;
  float mMax;
  bool mInverse;
  TMidiMappingAction::TNoteOnHandler mNoteOnHandler;
  TMidiMappingAction::TNoteOffHandler mNoteOffHandler;
  TMidiMappingAction::TControllerHandler mControllerHandler;
  TPtr<TReferenceCountable> mpInvoker;
  int mBindingKind;
  // Identity only.
  TMidiMapping* mpMapping;
};

// One binding of MIDI to a script action: the action's name and the
// mappings that trigger it. Each mapping gets an invoker that runs the
// action when the mapping fires.
class TMidiActionMappings : public TDocumentNode {
 public:
  // Binds one mapping to the action while it lives.
  class TActionInvoker : public TGuiObject {
   public:
    TActionInvoker(TObservableBaseType<TString>& action, TMidiMapping* mapping);
    ~TActionInvoker() override;

    const TString& ActionName() const { return mActionName; }
    TMidiMapping* Mapping() const { return mpMapping.Get(); }

   private:
    void ActionChanged(TObservable* sender, TNotificationKind kind);
    TMidiMapper* FindMapper() const;
    void NoteOn(int velocity);
    void NoteOff();
    void Controller(int value);

    TString mActionName;
    TPtr<TMidiMapping> mpMapping;
  };

  TMidiActionMappings();
  ~TMidiActionMappings() override;

  TObservableBaseType<TString>& Action() { return mAction; }
  TDocumentList<TMidiMapping>& MidiMappings() const { return *mpMidiMappings; }
  const TList<TPtr<TActionInvoker>>& Invokers() const { return mInvokers; }

 private:
  void MappingAdded(TObservable* sender, TNotificationKind kind);
  void MappingRemoved(TObservable* sender, TNotificationKind kind);

  TObservableBaseType<TString> mAction;
  TPtr<TDocumentList<TMidiMapping>> mpMidiMappings;
  TList<TPtr<TActionInvoker>> mInvokers;
};

// The song's MIDI mapper: tracks every MIDI mapping of the song (of device
// parameters and of action bindings) and announces each one added, removed
// or changed; runs the actions of the song's MIDI actions script. Only the
// action bindings are saved.
class TMidiMapper : public TDocumentNode {
 public:
  static constexpr int kDefaultMaxSequenceMappings = 128;
  static constexpr int kDefaultMaxTrackMappings = 64;
  static constexpr int kDefaultMaxSendTrackMappings = 32;

  // The song that owns the mapper (null for a mapper on its own); a song
  // that implements TMidiMappingSong has its tracks and instruments watched.
  explicit TMidiMapper(TDocumentNode* song = nullptr);
  ~TMidiMapper() override;

  TDocumentNode* Song() const { return mSong.Get(); }
  TDocumentList<TMidiActionMappings>& ActionMappings() const { return *mpActionMappings; }
  // Observers hear each mapping added, removed or changed, before and after,
  // from a TMidiMappingAddedRemovedOrChangedObservable.
  TObservable& MappingEventObservable() { return mMappingEvents; }
  const TList<TWeakPtr<TMidiMapping>>& ParameterMappings() const { return mParameterMappings; }
  const TList<TWeakPtr<TMidiMapping>>& ActionBoundMappings() const {
    return mActionBoundMappings;
  }
  // The tracked parameter mappings of the mode, channel and number.
  TList<TWeakPtr<TMidiMapping>> FindMappings(int mappingMode, int channel,
                                             int ccNumberOrNote) const;

  // The actions script's limits, names and engine: the script (and with it
  // the Lua library) is loaded at the first of these calls or of an
  // action's, not with the mapper, so that an instance that never uses an
  // action never maps Lua. Null engine when scripting is not available.
  int MaxSequenceMappings();
  int MaxTrackMappings();
  int MaxSendTrackMappings();
  // In the order the actions script lists them.
  const TList<TString>& ActionNames();
  bool IsKnownAction(const TString& action);
  TScriptingEngine* ScriptingEngine();

  // Run one action of the script as one undo step; unknown names do
  // nothing and script errors are reported.
  void InvokeNoteOnAction(const TString& action, TMidiMapping* mapping, int velocity);
  void InvokeNoteOffAction(const TString& action, TMidiMapping* mapping);
  void InvokeControllerAction(const TString& action, TMidiMapping* mapping, int value);

 private:
  // Once: from the user's "Scripts" folder, else the resources'.
  void LoadActionsScriptOnce();
  void LoadActionsScript();
  void ReadScriptExports();
  void InvokeAction(const TString& action, const TMidiActionMessage& message);
  void NotifyMappingEvent(int eventKind, TMidiMapping* mapping, int notificationKind);

  using TListener = void (TMidiMapper::*)(TObservable*, TNotificationKind);
  void Follow(TObservable& observable, TListener listener, bool follow);
  void Follow(TObservable& added, TObservable& removed, TListener listener, bool follow);
  void FileMapping(TMidiMapping* mapping, TList<TWeakPtr<TMidiMapping>>& list, bool file);
  void WatchNodeList(TDocumentListBase* list, bool watch);
  void WatchTrack(TDocumentNode* track, bool watch);
  void WatchInstrument(TDocumentNode* instrument, bool watch);
  void WatchContainer(TFilterDeviceContainer* container, bool watch);
  void WatchDevice(TFilterDevice* device, bool watch);
  void WatchParameter(TFilterDeviceParameter* parameter, bool watch);
  void WatchMapping(TMidiMapping* mapping, TList<TWeakPtr<TMidiMapping>>& list, bool watch);

  void TrackListChanged(TObservable* sender, TNotificationKind kind);
  void InstrumentListChanged(TObservable* sender, TNotificationKind kind);
  void ContainerListChanged(TObservable* sender, TNotificationKind kind);
  void DeviceListChanged(TObservable* sender, TNotificationKind kind);
  void ParameterSetChanged(TObservable* sender, TNotificationKind kind);
  void ParameterMappingListChanged(TObservable* sender, TNotificationKind kind);
  void ActionMappingListChanged(TObservable* sender, TNotificationKind kind);
  void ActionBoundMappingListChanged(TObservable* sender, TNotificationKind kind);
  void MappingChanged(TObservable* sender, TNotificationKind kind);
  // Inserted mappings are announced before the insertion and filed after
  // it; removed ones the other way round.
  void TrackListMapping(TObservable* sender, TNotificationKind kind,
                        TList<TWeakPtr<TMidiMapping>>& list);

  TPtr<TDocumentList<TMidiActionMappings>> mpActionMappings;
  TObservableBang mMappingEvents;
  TList<TWeakPtr<TMidiMapping>> mParameterMappings;
  TList<TWeakPtr<TMidiMapping>> mActionBoundMappings;
  int mMaxSequenceMappings = kDefaultMaxSequenceMappings;
  int mMaxTrackMappings = kDefaultMaxTrackMappings;
  int mMaxSendTrackMappings = kDefaultMaxSendTrackMappings;
  TList<TString> mActionNames;
  TList<TString> mSortedActionNames;
  TPtr<TScriptingEngine> mpScriptingEngine;
  bool mActionsScriptLoaded = false;
  TWeakPtr<TDocumentNode> mSong;
};

// The path of the mapping script `fileName` the mappers load: the user's
// "Scripts" folder first, then the resources', then the development tree's;
// empty when none exists.
TString FindMappingScript(const TString& fileName);
// The resources' path of the script, for messages.
TString DefaultMappingScriptPath(const TString& fileName);
// Whether the script was found in the user's preferences folder.
bool IsInUserPreferences(const TString& path);
// The box for a user's script of the kind ("MIDI", "OSC") that failed to
// load, naming the shipped script as the template to start again from.
void ShowUserMappingScriptError(const char16_t* kind, const TString& path, const TString& fileName,
                                const TString& error);
// The caption of the mappers' boxes: the product name.
TString ProductCaption();
// Pushes the global without calling a strict-mode guard.
void PushRawGlobal(lua_State* state, const char* name);

}  // namespace velmora
