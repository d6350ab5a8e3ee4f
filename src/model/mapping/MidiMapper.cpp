/*
 * Keeps a live index of the MIDI mappings in a song and runs script actions for incoming MIDI. The
 * mapper walks from tracks and instruments through containers and devices down to parameters,
 * observes each level, and files mappings as weak pointers while sending its own events about
 * them. Mappings bound to an action get an invoker instead, which climbs the document to the
 * mapper and calls the Lua function invoke_action. The script is loaded at the first request that
 * needs it, and it supplies the known action names and the mapping limits. Watching and unwatching
 * share the same methods, with a flag for the direction.
 */
#include "model/mapping/MidiMapper.h"

#include "document/nodes/DocumentList.h"
#include "document/undo/ActionRecord.h"
#include "foundation/files/Directory.h"
#include "foundation/product/Product.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Log.h"
#include "foundation/system/Messages.h"
#include "foundation/system/WellKnownFolders.h"
#include "foundation/text/Exceptions.h"
#include "model/devices/FilterDevice.h"
#include "model/devices/FilterDeviceContainer.h"
#include "model/devices/FilterDeviceParameter.h"
#include "model/devices/Timeline.h"
#include "model/devices/TrackFilterDeviceChain.h"
#include "model/mapping/MappingScriptCall.h"
#include "scripting/engine/LuaBinding.h"
#include "scripting/engine/ScriptingEngine.h"

namespace velmora {

namespace {

// What scripts see of a TMidiActionMessage: the class "Message".
class TMidiActionLuaMessage {
 public:
  explicit TMidiActionLuaMessage(const TMidiActionMessage& message) : mMessage(message) {}

  bool IsTrigger() const { return mMessage.IsTrigger(); }
  bool IsSwitch() const { return mMessage.IsSwitch(); }
  bool IsRelValue() const { return mMessage.IsRelativeValue(); }
  bool IsAbsValue() const { return mMessage.IsAbsoluteValue(); }
  int IntValue() const { return mMessage.mIntValue; }
  bool BooleanValue() const { return mMessage.mBooleanValue; }
  float MinScaling() const { return mMessage.mMinScaling; }
  float MaxScaling() const { return mMessage.mMaxScaling; }

 private:
  // A copy, not a reference: the object is handed over to Lua, which may keep it longer than the
  // message passed to InvokeAction lives.
  TMidiActionMessage mMessage;
};

const char* const kMidiTopic = "MIDI";
const char16_t* const kMidiActionsScript = u"GlobalMidiActions.lua";

bool SameMapping(const TWeakPtr<TMidiMapping>& entry, const TMidiMapping* mapping) {
  return entry.Get() == mapping;
}

// Removes the first entry for the mapping and stops there; a mapping that is not in the list
// leaves it as it was. An expired entry yields null, so it does not match a live mapping.
void RemoveMappingEntry(TList<TWeakPtr<TMidiMapping>>& list, const TMidiMapping* mapping) {
  for (int i = 0; i < list.Count(); ++i) {
    if (SameMapping(list[i], mapping)) {
      list.RemoveAt(i);
      return;
    }
  }
}

}  // namespace

TString ProductCaption() { return ExpandProductMacros(TString(u"$MProductString")); }

// The raw read goes past any metamethod on the globals table, so a name the script does not define
// pushes nil instead of running a handler. One value is pushed in either case, and the caller has
// to pop it.
void PushRawGlobal(lua_State* state, const char* name) {
  lua_pushstring(state, name);
  lua_rawget(state, LUA_GLOBALSINDEX);
}

// Names both the failing file and the place of the default script, so that the user has a template
// to start from. The default path is built only, not tested for existence.
void ShowUserMappingScriptError(const char16_t* kind, const TString& path, const TString& fileName,
                                const TString& error) {
  ShowErrorMessage(
      TString::Format(
          TString(u"Failed to initialize custom %s actions from the user preferences: "
                  u"'%s'.\n\nThe script either contains errors or the file is out of date, "
                  u"was written for an older version of $MProductString.\n\nIn case it's "
                  u"out of date, use the applications default %s mapping script at '%s' "
                  u"as new template, remove the file, or fix the errors listed below.\n\n"
                  u"Script Error:\n%s"),
          TString(kind), path, TString(kind), DefaultMappingScriptPath(fileName), error),
      ProductCaption());
}

bool IsInUserPreferences(const TString& path) {
  const TString user = TDirectory::UserPreferences().Path();
  // Without the test for empty, a missing preferences folder would be a prefix of every path, and
  // each script would count as the user's own.
  return !user.IsEmpty() && path.StartsWith(user);
}

TString DefaultMappingScriptPath(const TString& fileName) {
  TDirectory folder = TDirectory::Resources();
  folder.Descend(TString(u"Scripts"));
  // The file name is appended as is, so Path() has to end in a separator.
  return folder.Path() + fileName;
}

// The first existing file wins: the user's script overrides the one in the resources, and the
// development folder is tried last and only in a development environment. An empty string means
// that none was found.
TString FindMappingScript(const TString& fileName) {
  TDirectory user = TDirectory::UserPreferences();
  if (!user.IsEmpty()) {
    user.Descend(TString(u"Scripts"));
    if (FileExists(user.Path() + fileName)) {
      return user.Path() + fileName;
    }
  }
  const TString resource = DefaultMappingScriptPath(fileName);
  if (FileExists(resource)) {
    return resource;
  }
  if (IsRunningInDevEnvironment()) {
    TDirectory dev = TDirectory::DevProjects();
    dev.Descend(ProductFolderPath()).Descend(TString(u"Scripts"));
    if (FileExists(dev.Path() + fileName)) {
      return dev.Path() + fileName;
    }
  }
  return TString();
}

// ---- events

TMidiMappingAddedRemovedOrChangedObservable::TMidiMappingAddedRemovedOrChangedObservable(
    int eventKind, TMidiMapping* mapping)
    : mEventKind(eventKind),
      mMappingMode(mapping->MappingMode()),
      mChannel(mapping->Channel()),
      mNumber(mapping->CCNumberOrNote()),
      mControllerMode(mapping->ControllerMode()),
      mNoteMode(mapping->NoteMode()),
      mMin(mapping->Min()),
      mMax(mapping->Max()),
      mInverse(mapping->Inverse()),
      mNoteOnHandler(mapping->Action().mNoteOnHandler),
      mNoteOffHandler(mapping->Action().mNoteOffHandler),
      mControllerHandler(mapping->Action().mControllerHandler),
      mpInvoker(mapping->Action().mpInvoker),
      mBindingKind(mapping->Action().mBindingKind),
      mpMapping(mapping) {}

// ---- action bindings

TMidiActionMappings::TActionInvoker::TActionInvoker(TObservableBaseType<TString>& action,
                                                    TMidiMapping* mapping)
    : mActionName(action.Value()), mpMapping(mapping) {
  // The invoker keeps its own copy of the action name and follows later changes, so that renaming
  // the action of a binding reaches the mappings it already holds.
  action.AddObserver(this, &TActionInvoker::ActionChanged);
  // The invoker passes itself along with the handlers. That pointer later tells the destructor
  // whether the action is still bound to this invoker.
  mapping->Action().Assign(
      this, TMidiMappingAction::TNoteOnHandler(this, &TActionInvoker::NoteOn),
      TMidiMappingAction::TNoteOffHandler(this, &TActionInvoker::NoteOff),
      TMidiMappingAction::TControllerHandler(this, &TActionInvoker::Controller),
      TMidiMappingAction::kBoundToScriptAction);
}

TMidiActionMappings::TActionInvoker::~TActionInvoker() {
  // Clears the action only while it still belongs to this invoker. If another one has assigned
  // itself in the meantime, its handlers must survive.
  if (mpMapping && mpMapping->Action().mpInvoker == this) {
    mpMapping->Action().Clear();
  }
}

void TMidiActionMappings::TActionInvoker::ActionChanged(TObservable* sender,
                                                        TNotificationKind kind) {
  // Before the change the sender still holds the old name, so only the notification after it is of
  // use.
  if (kind == kNotifyAfterChange) {
    mActionName = static_cast<TObservableBaseType<TString>*>(sender)->Value();
  }
}

// Climbs two levels, from the mapping to its binding and from there to the mapper, with the lists
// in between skipped. The result is null when either step finds no such parent, and the handlers
// then do nothing.
TMidiMapper* TMidiActionMappings::TActionInvoker::FindMapper() const {
  TDocumentNode* binding = mpMapping->ParentSkippingLists();
  return binding ? dynamic_cast<TMidiMapper*>(binding->ParentSkippingLists()) : nullptr;
}

void TMidiActionMappings::TActionInvoker::NoteOn(int velocity) {
  if (TMidiMapper* mapper = FindMapper()) {
    mapper->InvokeNoteOnAction(mActionName, mpMapping.Get(), velocity);
  }
}

void TMidiActionMappings::TActionInvoker::NoteOff() {
  if (TMidiMapper* mapper = FindMapper()) {
    mapper->InvokeNoteOffAction(mActionName, mpMapping.Get());
  }
}

void TMidiActionMappings::TActionInvoker::Controller(int value) {
  if (TMidiMapper* mapper = FindMapper()) {
    mapper->InvokeControllerAction(mActionName, mpMapping.Get(), value);
  }
}

TMidiActionMappings::TMidiActionMappings() : mpMidiMappings(new TDocumentList<TMidiMapping>()) {
  VELMORA_ADD_MEMBER(mAction, kMemberStored);
  AddChildNode(mpMidiMappings.Get(), MemberElementName(u"mpMidiMappings"), kMemberStored);
  UpdateElementName();
  // The observers create and drop one invoker for each mapping, so the list has to exist before
  // they are added.
  mpMidiMappings->AddedObservable().AddObserver(this, &TMidiActionMappings::MappingAdded);
  mpMidiMappings->RemovedObservable().AddObserver(this, &TMidiActionMappings::MappingRemoved);
}

TMidiActionMappings::~TMidiActionMappings() = default;

void TMidiActionMappings::MappingAdded(TObservable* sender, TNotificationKind kind) {
  auto* event = dynamic_cast<TDocumentListNodeEvent*>(sender);
  auto* mapping = event ? dynamic_cast<TMidiMapping*>(event->Node()) : nullptr;
  if (kind == kNotifyAfterChange && mapping) {
    // The invoker receives mAction itself, not its value, because it has to observe it. Creating
    // it already binds the handlers to the mapping.
    mInvokers.Append(TPtr<TActionInvoker>(new TActionInvoker(mAction, mapping)));
  }
}

void TMidiActionMappings::MappingRemoved(TObservable* sender, TNotificationKind kind) {
  auto* event = dynamic_cast<TDocumentListNodeEvent*>(sender);
  if (kind != kNotifyAfterChange || !event) {
    return;
  }
  for (int i = 0; i < mInvokers.Count(); ++i) {
    if (mInvokers[i]->Mapping() == event->Node()) {
      // Dropping the entry releases the invoker, whose destructor takes its handlers off the
      // mapping's action.
      mInvokers.RemoveAt(i);
      return;
    }
  }
}

// ---- the mapper

TMidiMapper::TMidiMapper(TDocumentNode* song)
    : mpActionMappings(new TDocumentList<TMidiActionMappings>()), mSong(song) {
  AddChildNode(mpActionMappings.Get(), MemberElementName(u"mpActionMappings"),
               kMemberWritten | kMemberUndoable);
  UpdateElementName();
  // The list has just been created and is empty, so observing it is enough. The tracks and
  // instruments below may already exist and need a walk as well.
  Follow(mpActionMappings->AddedObservable(), mpActionMappings->RemovedObservable(),
         &TMidiMapper::ActionMappingListChanged, true);
  // A null song, or one that does not offer this interface, leaves the cast null. The mapper then
  // tracks no parameters but can still hold action bindings.
  if (auto* mappingSong = dynamic_cast<TMidiMappingSong*>(song)) {
    if (TDocumentListBase* tracks = mappingSong->MidiMappingTrackList()) {
      Follow(tracks->AddedObservable(), tracks->RemovedObservable(), &TMidiMapper::TrackListChanged,
             true);
      // The observers report later changes only, so the tracks already present are watched here by
      // hand.
      for (int i = 0; i < tracks->NodeCount(); ++i) {
        WatchTrack(tracks->NodeAt(i), true);
      }
    }
    if (TDocumentListBase* instruments = mappingSong->MidiMappingInstrumentList()) {
      Follow(instruments->AddedObservable(), instruments->RemovedObservable(),
             &TMidiMapper::InstrumentListChanged, true);
      for (int i = 0; i < instruments->NodeCount(); ++i) {
        WatchInstrument(instruments->NodeAt(i), true);
      }
    }
  }
}

TMidiMapper::~TMidiMapper() = default;

// Searches the parameter mappings only; those bound to actions are kept in another list. Mode,
// channel and number must all match, and several parameters may share them, hence a list. Entries
// whose mapping is gone are skipped.
TList<TWeakPtr<TMidiMapping>> TMidiMapper::FindMappings(int mappingMode, int channel,
                                                        int ccNumberOrNote) const {
  TList<TWeakPtr<TMidiMapping>> found;
  for (const TWeakPtr<TMidiMapping>& entry : mParameterMappings) {
    const TMidiMapping* mapping = entry.Get();
    if (mapping && mapping->MappingMode() == mappingMode && mapping->Channel() == channel &&
        mapping->CCNumberOrNote() == ccNumberOrNote) {
      found.Append(entry);
    }
  }
  return found;
}

void TMidiMapper::NotifyMappingEvent(int eventKind, TMidiMapping* mapping, int notificationKind) {
  // The event copies many values of the mapping, so it is not built when nobody listens.
  if (!mMappingEvents.HasObservers()) {
    return;
  }
  TPtr<TMidiMappingAddedRemovedOrChangedObservable> event(
      new TMidiMappingAddedRemovedOrChangedObservable(eventKind, mapping));
  if (notificationKind == kNotifyBeforeChange) {
    event->FireBefore(mMappingEvents);
  } else {
    event->FireAfter(mMappingEvents);
  }
}

// ---- tracking

void TMidiMapper::Follow(TObservable& observable, TListener listener, bool follow) {
  if (follow) {
    observable.AddObserver(this, listener);
  } else {
    observable.RemoveObserver(this, listener);
  }
}

// Both observables get the same listener, which tells insertion from removal by the type of the
// sender.
void TMidiMapper::Follow(TObservable& added, TObservable& removed, TListener listener,
                         bool follow) {
  Follow(added, listener, follow);
  Follow(removed, listener, follow);
}

void TMidiMapper::WatchTrack(TDocumentNode* node, bool watch) {
  if (auto* track = dynamic_cast<TTrack*>(node)) {
    WatchContainer(track->TrackDeviceChain(), watch);
  }
}

// Takes care of a list of containers in both directions: observes the list for later changes and
// passes the flag on to those already in it. Nodes that are not containers become null in the
// cast, which WatchContainer ignores.
void TMidiMapper::WatchNodeList(TDocumentListBase* list, bool watch) {
  Follow(list->AddedObservable(), list->RemovedObservable(), &TMidiMapper::ContainerListChanged,
         watch);
  for (int i = 0; i < list->NodeCount(); ++i) {
    WatchContainer(dynamic_cast<TFilterDeviceContainer*>(list->NodeAt(i)), watch);
  }
}

void TMidiMapper::WatchInstrument(TDocumentNode* node, bool watch) {
  auto* instrument = dynamic_cast<TMidiMappingInstrument*>(node);
  if (!instrument) {
    return;
  }
  // Macros are parameters outside any device chain, so they are watched directly. When unwatching,
  // the instrument has to report the same macros and lists as before, or observers would stay
  // behind on the others.
  TList<TFilterDeviceParameter*> macros;
  instrument->CollectMidiMappingMacros(macros);
  for (TFilterDeviceParameter* macro : macros) {
    WatchParameter(macro, watch);
  }
  TList<TDocumentListBase*> lists;
  instrument->CollectMidiMappingContainerLists(lists);
  for (TDocumentListBase* list : lists) {
    WatchNodeList(list, watch);
  }
}

void TMidiMapper::WatchContainer(TFilterDeviceContainer* container, bool watch) {
  if (!container) {
    return;
  }
  // Devices that come or go later arrive through DeviceListChanged; the loop below covers the ones
  // present now.
  Follow(container->DeviceInsertedObservable(), container->DeviceRemovedObservable(),
         &TMidiMapper::DeviceListChanged, watch);
  for (int i = 0; i < container->DeviceCount(); ++i) {
    WatchDevice(container->Device(i), watch);
  }
}

void TMidiMapper::WatchDevice(TFilterDevice* device, bool watch) {
  if (!device) {
    return;
  }
  // A device can exchange its parameters while it stays in the chain. ParameterSetChanged then
  // unwatches the old set and watches the new one.
  Follow(device->ParameterSetChangedObservable(), &TMidiMapper::ParameterSetChanged, watch);
  for (int i = 0; i < device->ParameterCount(); ++i) {
    WatchParameter(device->Parameter(i), watch);
  }
}

// Every mapping of the parameter is tracked (not only its first), so that
// unwatching leaves no entry of a later one behind.
void TMidiMapper::WatchParameter(TFilterDeviceParameter* parameter, bool watch) {
  if (!parameter) {
    return;
  }
  TObservable& inserted = parameter->MidiMappingInsertedObservable();
  // Being observed serves as the mark for a watched parameter, so no separate flag is kept. A
  // second watch, or an unwatch without a watch, ends here; otherwise the mappings would be filed
  // twice.
  const bool watched = ObservedCount(&inserted) > 0;
  if (watch == watched) {
    return;
  }
  Follow(inserted, parameter->MidiMappingRemovedObservable(),
         &TMidiMapper::ParameterMappingListChanged, watch);
  TDocumentList<TMidiMapping>& mappings = parameter->MidiMappings();
  // Each mapping sends its own pair of events: a parameter with three mappings adds three entries
  // and reports kAdded before and after each one.
  for (int i = 0; i < mappings.NodeCount(); ++i) {
    WatchMapping(mappings.At(i), mParameterMappings, watch);
  }
}

// Keeps the observer and the list entry together: a filed mapping is observed for changes, and one
// taken out is not. It sends no event, which is left to the callers.
void TMidiMapper::FileMapping(TMidiMapping* mapping, TList<TWeakPtr<TMidiMapping>>& list,
                              bool file) {
  Follow(mapping->ChangedObservable(), &TMidiMapper::MappingChanged, file);
  if (file) {
    list.Append(TWeakPtr<TMidiMapping>(mapping));
  } else {
    RemoveMappingEntry(list, mapping);
  }
}

void TMidiMapper::WatchMapping(TMidiMapping* mapping, TList<TWeakPtr<TMidiMapping>>& list,
                               bool watch) {
  if (!mapping) {
    return;
  }
  const int kind = watch ? TMidiMappingAddedRemovedOrChangedObservable::kAdded
                         : TMidiMappingAddedRemovedOrChangedObservable::kRemoved;
  // Used when a whole parameter comes into or out of sight. Its mapping list does not change then
  // and sends nothing, so both notifications are made here, around the change to the index.
  NotifyMappingEvent(kind, mapping, kNotifyBeforeChange);
  FileMapping(mapping, list, watch);
  NotifyMappingEvent(kind, mapping, kNotifyAfterChange);
}

namespace {

// The node a list event names, with whether it is an insertion.
TDocumentNode* ListEventNode(TObservable* sender, bool& added) {
  auto* event = dynamic_cast<TDocumentListNodeEvent*>(sender);
  // Any list event that is not an insertion counts as a removal, so callers must also check the
  // returned node for null.
  added = dynamic_cast<TDocumentWasAddedObservable*>(sender) != nullptr;
  return event ? event->Node() : nullptr;
}

}  // namespace

void TMidiMapper::TrackListChanged(TObservable* sender, TNotificationKind kind) {
  bool added = false;
  TDocumentNode* node = ListEventNode(sender, added);
  // Here and in the three listeners that follow, only the notification after the change counts,
  // since watching does not depend on the state before it.
  if (kind == kNotifyAfterChange && node) {
    WatchTrack(node, added);
  }
}

void TMidiMapper::InstrumentListChanged(TObservable* sender, TNotificationKind kind) {
  bool added = false;
  TDocumentNode* node = ListEventNode(sender, added);
  if (kind == kNotifyAfterChange && node) {
    WatchInstrument(node, added);
  }
}

void TMidiMapper::ContainerListChanged(TObservable* sender, TNotificationKind kind) {
  bool added = false;
  TDocumentNode* node = ListEventNode(sender, added);
  if (kind == kNotifyAfterChange && node) {
    WatchContainer(dynamic_cast<TFilterDeviceContainer*>(node), added);
  }
}

void TMidiMapper::DeviceListChanged(TObservable* sender, TNotificationKind kind) {
  bool added = false;
  TDocumentNode* node = ListEventNode(sender, added);
  if (kind == kNotifyAfterChange && node) {
    WatchDevice(dynamic_cast<TFilterDevice*>(node), added);
  }
}

void TMidiMapper::ParameterSetChanged(TObservable* sender, TNotificationKind kind) {
  auto* event = dynamic_cast<TParameterSetChangedObservable*>(sender);
  TFilterDevice* device = event ? event->Device() : nullptr;
  if (!device || !IsChangeKind(kind)) {
    return;
  }
  for (int i = 0; i < device->ParameterCount(); ++i) {
    // Called for both phases: before the change the device still has its old parameters, which are
    // unwatched, and after it the new ones are watched. Acting only afterwards would leave
    // observers on parameters the device no longer lists.
    WatchParameter(device->Parameter(i), kind == kNotifyAfterChange);
  }
}

void TMidiMapper::ParameterMappingListChanged(TObservable* sender, TNotificationKind kind) {
  TrackListMapping(sender, kind, mParameterMappings);
}

void TMidiMapper::ActionBoundMappingListChanged(TObservable* sender, TNotificationKind kind) {
  TrackListMapping(sender, kind, mActionBoundMappings);
}

// Handles a single mapping inserted into or removed from a list that is already observed. Both
// phases are passed on as mapper events, but the index changes only in the second.
void TMidiMapper::TrackListMapping(TObservable* sender, TNotificationKind kind,
                                   TList<TWeakPtr<TMidiMapping>>& list) {
  bool added = false;
  auto* mapping = dynamic_cast<TMidiMapping*>(ListEventNode(sender, added));
  if (!mapping || !IsChangeKind(kind)) {
    return;
  }
  const int eventKind = added ? TMidiMappingAddedRemovedOrChangedObservable::kAdded
                              : TMidiMappingAddedRemovedOrChangedObservable::kRemoved;
  if (kind == kNotifyAfterChange) {
    // Filed before the event goes out, so an observer that calls FindMappings on a kAdded event
    // for a parameter finds the new mapping there.
    FileMapping(mapping, list, added);
  }
  NotifyMappingEvent(eventKind, mapping, kind);
}

void TMidiMapper::ActionMappingListChanged(TObservable* sender, TNotificationKind kind) {
  bool added = false;
  auto* binding = dynamic_cast<TMidiActionMappings*>(ListEventNode(sender, added));
  if (kind != kNotifyAfterChange || !binding) {
    return;
  }
  TDocumentList<TMidiMapping>& mappings = binding->MidiMappings();
  // Starts to observe the mappings of a binding when it enters the list, and stops when it leaves.
  Follow(mappings.AddedObservable(), mappings.RemovedObservable(),
         &TMidiMapper::ActionBoundMappingListChanged, added);
}

void TMidiMapper::MappingChanged(TObservable* sender, TNotificationKind kind) {
  auto* event = dynamic_cast<TMidiMappingChangedObservable*>(sender);
  TMidiMapping* mapping = event ? event->Mapping() : nullptr;
  if (mapping && IsChangeKind(kind)) {
    // The index needs no update: its entries point to the mapping, and FindMappings reads the
    // current channel and number from there.
    NotifyMappingEvent(TMidiMappingAddedRemovedOrChangedObservable::kChanged, mapping, kind);
  }
}

// ---- the actions script

void TMidiMapper::LoadActionsScriptOnce() {
  if (!mActionsScriptLoaded) {
    // Set before loading, so that a failed load is not repeated, with its error dialog, at each
    // request, and a request made during the load does not start another.
    mActionsScriptLoaded = true;
    LoadActionsScript();
  }
}

// The first call to this or one of the accessors below may run the script and even show an error
// dialog.
int TMidiMapper::MaxSequenceMappings() {
  LoadActionsScriptOnce();
  return mMaxSequenceMappings;
}

int TMidiMapper::MaxTrackMappings() {
  LoadActionsScriptOnce();
  return mMaxTrackMappings;
}

int TMidiMapper::MaxSendTrackMappings() {
  LoadActionsScriptOnce();
  return mMaxSendTrackMappings;
}

const TList<TString>& TMidiMapper::ActionNames() {
  LoadActionsScriptOnce();
  return mActionNames;
}

// Null if the engine could not be created.
TScriptingEngine* TMidiMapper::ScriptingEngine() {
  LoadActionsScriptOnce();
  return mpScriptingEngine.Get();
}

void TMidiMapper::LoadActionsScript() {
  try {
    mpScriptingEngine = new TScriptingEngine();
  } catch (const TReadableException& exception) {
    TLog::Log(kMidiTopic, "%s", exception.Message().CString());
    // Without an engine the list of names stays empty. IsKnownAction then refuses every action,
    // and InvokeAction never gets to use the null engine.
    return;
  }
  TLuaModule(mpScriptingEngine->LuaState())
      .Class(TLuaClass<TMidiActionLuaMessage>("Message")
                 .Method("is_trigger", &TMidiActionLuaMessage::IsTrigger)
                 .Method("is_switch", &TMidiActionLuaMessage::IsSwitch)
                 .Method("is_rel_value", &TMidiActionLuaMessage::IsRelValue)
                 .Method("is_abs_value", &TMidiActionLuaMessage::IsAbsValue)
                 .Property("int_value", &TMidiActionLuaMessage::IntValue)
                 .Property("boolean_value", &TMidiActionLuaMessage::BooleanValue)
                 .Property("value_min_scaling", &TMidiActionLuaMessage::MinScaling)
                 .Property("value_max_scaling", &TMidiActionLuaMessage::MaxScaling));
  mpScriptingEngine->ApplyStrictMode();

  const TString fileName(kMidiActionsScript);
  const TString path = FindMappingScript(fileName);
  if (path.IsEmpty()) {
    TLog::Log(kMidiTopic, "No global MIDI actions found...");
    return;
  }
  TLog::Log(kMidiTopic, "Loading MIDI actions from file '%s'...", path.CString());
  TString output;
  TString error;
  if (!mpScriptingEngine->ExecuteScript(path, output, error)) {
    // A broken script of the user can be fixed or removed, so that message explains how; for any
    // other script the advice is to reinstall.
    if (IsInUserPreferences(path)) {
      ShowUserMappingScriptError(u"MIDI", path, fileName, error);
    } else {
      ShowErrorMessage(
          TString::Format(TString(u"Failed to initialize MIDI actions. MIDI mapping actions will "
                                  u"not be available. Please try reinstalling the application."
                                  u"\n\n%s"),
                          error),
          ProductCaption());
    }
    return;
  }
  ReadScriptExports();
}

void TMidiMapper::ReadScriptExports() {
  TScriptingEngineCallScope scope(mpScriptingEngine.Get());
  lua_State* state = mpScriptingEngine->LuaState();
  // Everything below works relative to this height, and each way out restores it.
  const int top = lua_gettop(state);
  mActionNames.ClearCount();
  mSortedActionNames.ClearCount();
  // If the names cannot be read, the limits stay 0. The default limits further down apply only to
  // a script that did return a table.
  mMaxSequenceMappings = 0;
  mMaxTrackMappings = 0;
  mMaxSendTrackMappings = 0;

  PushRawGlobal(state, "available_actions");
  const bool called = lua_pcall(state, 0, 1, 0) == 0;
  if (!called || !lua_istable(state, -1)) {
    if (called) {
      lua_pop(state, 1);
      // Puts a text where a failed call leaves its error message, so that both cases share the
      // code below.
      lua_pushstring(state, "'available_actions' must return a table of action names");
    }
    // Read while the string is still on the stack, since TakeErrorMessage and lua_settop may
    // remove it.
    const TString text(lua_tostring(state, -1));
    TScriptingEngine::TakeErrorMessage(state);
    lua_settop(state, top);
    ShowErrorMessage(
        TString::Format(TString(u"Failed to initialize MIDI actions. MIDI mapping actions will "
                                u"not be available. Please try reinstalling the application."
                                u"\n\n%s"),
                        text),
        ProductCaption());
    return;
  }
  int count = 0;
  lua_pushnil(state);
  // A first pass only counts, to reserve the space. Popping the value leaves the key on top, which
  // lua_next needs for the next step. The table can have any keys, so its length would not do.
  while (lua_next(state, -2) != 0) {
    ++count;
    lua_pop(state, 1);
  }
  mActionNames.Reserve(count);
  lua_pushnil(state);
  while (lua_next(state, -2) != 0) {
    // The exact type is tested because lua_isstring would accept numbers too.
    if (lua_type(state, -1) != LUA_TSTRING) {
      ShowErrorMessage(
          TString(u"Failed to initialize MIDI actions ('actions' list contains an invalid value). "
                  u"MIDI mapping actions will not be available. Please try reinstalling the "
                  u"application."),
          ProductCaption());
      break;
    }
    mActionNames.Append(TString(lua_tostring(state, -1)));
    lua_pop(state, 1);
  }
  lua_settop(state, top);
  // mActionNames keeps the order in which the table was walked, while the sorted copy serves the
  // lookup in IsKnownAction.
  mSortedActionNames = mActionNames;
  mSortedActionNames.Sort();

  int limits[3] = {0, 0, 0};
  bool allNumbers = true;
  const char* const names[3] = {"MAX_SEQUENCE_MAPPINGS", "MAX_TRACK_MAPPINGS",
                                "MAX_SEND_TRACK_MAPPINGS"};
  for (int i = 0; i < 3; ++i) {
    PushRawGlobal(state, names[i]);
    // A numeric string such as "16" does not count as a number here, although lua_tonumber would
    // convert it. Once one value fails, the flag stays false.
    allNumbers = allNumbers && lua_type(state, -1) == LUA_TNUMBER;
    limits[i] = static_cast<int>(lua_tonumber(state, -1));
    lua_pop(state, 1);
  }
  // The limits are taken together or not at all: with 64, 16 and a missing third value, all three
  // defaults apply, not just the last one.
  if (allNumbers) {
    mMaxSequenceMappings = limits[0];
    mMaxTrackMappings = limits[1];
    mMaxSendTrackMappings = limits[2];
  } else {
    mMaxSequenceMappings = kDefaultMaxSequenceMappings;
    mMaxTrackMappings = kDefaultMaxTrackMappings;
    mMaxSendTrackMappings = kDefaultMaxSendTrackMappings;
    TLog::Log(kMidiTopic,
              "Warning: global MIDI actions do not export max sequence/track mapping consts. "
              "Guessing some...");
  }
}

// Loads the script first if needed, so the invoke methods below can rely on the engine once this
// returns true. IndexOfSorted needs the sorted list.
bool TMidiMapper::IsKnownAction(const TString& action) {
  LoadActionsScriptOnce();
  return mSortedActionNames.IndexOfSorted(action) != -1;
}

void TMidiMapper::InvokeNoteOnAction(const TString& action, TMidiMapping* mapping, int velocity) {
  if (IsKnownAction(action) && mapping) {
    // The three invoke methods differ only in the message the mapping builds: a note-on passes its
    // velocity, a note-off has no value to pass, and a controller passes its value.
    InvokeAction(action, mapping->ToTriggerDescriptor(velocity));
  }
}

void TMidiMapper::InvokeNoteOffAction(const TString& action, TMidiMapping* mapping) {
  if (IsKnownAction(action) && mapping) {
    InvokeAction(action, mapping->ToValueDescriptor());
  }
}

void TMidiMapper::InvokeControllerAction(const TString& action, TMidiMapping* mapping, int value) {
  if (IsKnownAction(action) && mapping) {
    InvokeAction(action, mapping->ToRelativeDescriptor(value));
  }
}

void TMidiMapper::InvokeAction(const TString& action, const TMidiActionMessage& message) {
  // Lives until the end of the method, so all edits the script makes fall into one undo step. If
  // the song is gone, the step goes to the mapper's own document.
  const TMappingScriptCall call(mSong.Get(), this, mpScriptingEngine.Get());
  lua_State* state = call.State();
  // lua_pcall expects the function below its arguments, so it is pushed first, then the action
  // name and the message, which makes two arguments.
  PushRawGlobal(state, "invoke_action");
  TLuaConverter<TString>::Push(state, action);
  TLuaConverter<TMidiActionLuaMessage>::Push(state, TMidiActionLuaMessage(message));
  // An error in the script, or a script without invoke_action, ends up here. The message is taken
  // from the engine and no dialog is shown; the destructor of the call restores the stack.
  if (lua_pcall(state, 2, 0, 0) != 0) {
    TScriptingEngine::TakeErrorMessage(state);
  }
}

}  // namespace velmora
