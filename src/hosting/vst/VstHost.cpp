/*
 * Answers the calls that VST plug-ins make back into the host and supplies the host object that
 * scans folders and creates in-process wrappers. A plug-in calls through a fixed entry bound to
 * its TVstPlug, or through a shared callback that searches for the wrapper by effect; both end in
 * VstHostDispatch. There, questions that need no plug-in are answered first, and the rest go to
 * the wrapper. Work that belongs to the GUI is run at once or posted there, depending on the
 * calling thread's role. Parameter edits made on the GUI role are grouped into one undo step
 * between begin edit and end edit.
 */
#include "hosting/vst/VstHost.h"

#include <array>
#include <atomic>
#include <cstring>
#include <utility>

#include "document/nodes/DocumentRoot.h"
#include "document/undo/ActionRecord.h"
#include "foundation/application/ApplicationState.h"
#include "foundation/memory/Memory.h"
#include "foundation/product/Product.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/FileDialogs.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "foundation/threads/Timers.h"
#include "hosting/AudioPluginHost.h"
#include "hosting/plugin/AudioPluginHostPrefs.h"
#include "hosting/vst/VstPlugNames.h"

namespace velmora {

namespace {

// Plug-ins beyond this number find no free entry and use StaticVstHostCallback, which has to look
// the wrapper up on each call.
constexpr int kCallbackEntryCount = 64;
constexpr vst::TIntPtr kHostVendorVersion = 1000;
constexpr vst::TIntPtr kAutomatableParameters = 32767;
// Tempo travels as beats per minute times 10000, so this stands for 130.
constexpr vst::TIntPtr kTempoWithoutTimeInfo = 1300000;
// The interval between idle frames when the application sets no maximum frame rate.
constexpr uint64_t kIdleFrameMs = 10;
constexpr int kEnglish = 1;

// The fixed entries handed to plug-ins, each bound to one wrapper.
std::atomic<TVstPlug*> sEntryOwners[kCallbackEntryCount];

// The callback signature has no room for the host's own data, so the entry number is compiled into
// the function and leads to the owner. An entry without an owner falls back to the search by
// effect.
template <int N>
vst::TIntPtr EntryCallback(vst::TEffect* effect, int32_t opcode, int32_t index, vst::TIntPtr value,
                           void* pointer, float option) {
  TVstPlug* plug = sEntryOwners[N].load(std::memory_order_acquire);
  return plug ? VstHostDispatch(plug, effect, opcode, index, value, pointer, option)
              : StaticVstHostCallback(effect, opcode, index, value, pointer, option);
}

// Expands 0 to 63 into one function per number, so that kEntries[n] is the callback that reads
// sEntryOwners[n]. Both tables must keep the same order and length.
template <int... N>
constexpr std::array<vst::THostCallback, sizeof...(N)> MakeEntries(
    std::integer_sequence<int, N...>) {
  return {&EntryCallback<N>...};
}

constexpr std::array<vst::THostCallback, kCallbackEntryCount> kEntries =
    MakeEntries(std::make_integer_sequence<int, kCallbackEntryCount>());

// Replaces the clock behind RunIdleFrame; null means MillisecondClock.
std::atomic<TVstHost::TClock> sIdleClock{nullptr};

uint64_t IdleClockNow() {
  const TVstHost::TClock clock = sIdleClock.load();
  return clock ? clock() : MillisecondClock();
}

// Without a thread manager the role is none. RunInGuiRole then works at once, whereas IsGuiRole is
// false and the edit gestures below are ignored.
TThreadRole CurrentThreadRole() {
  TThreadManager* pManager = TThreadManager::Instance();
  return pManager ? pManager->CurrentThreadInfo().mRole : kThreadRoleNone;
}

bool IsGuiRole() { return CurrentThreadRole() == kThreadRoleGui; }

// The abilities the host answers yes to, by audioMasterCanDo.
const char* const kHostAbilities[] = {"sendVstEvents",
                                      "sendVstMidiEvent",
                                      "sendVstMidiEventFlagIsRealtime",
                                      "sendVstTimeInfo",
                                      "supportShell",
                                      "shellCategory",
                                      "sizeWindow",
                                      "supplyIdle",
                                      "acceptIOChanges",
                                      "reportConnectionChanges",
                                      "startStopProcess",
                                      "openFileSelector",
                                      "closeFileSelector"};

// Names are compared without regard to case, and null or unknown names get 0. The wrapper matters
// only for "supplyIdle": yes for version classes below 5 or without a wrapper, otherwise no.
vst::TIntPtr CanDo(const TVstPlug* plug, const char* text) {
  if (!text) {
    return 0;
  }
  for (const char* ability : kHostAbilities) {
    if (strcasecmp(text, ability) == 0) {
      if (strcasecmp(ability, "supplyIdle") == 0) {
        return !plug || plug->VersionClass() < 5 ? 1 : 0;
      }
      return 1;
    }
  }
  return 0;
}

// Serves both the vendor and the product question. The text is cut to kVendorTextBytes - 1 bytes
// and then closed with a zero, so the plug-in's buffer must hold kVendorTextBytes.
vst::TIntPtr CopyProductName(void* pointer) {
  if (!pointer) {
    return 0;
  }
  TByteArray bytes;
  ExpandProductMacros(TString(u"$MProductString")).ToMultiByte(bytes, kStringEncodingSystem);
  const size_t length = std::min<size_t>(bytes.Size(), vst::kVendorTextBytes - 1);
  std::memcpy(pointer, bytes.Data(), length);
  static_cast<char*>(pointer)[length] = 0;
  return 1;
}

// Runs on the GUI role what a plug-in asked for on the audio side.
template <void (*TWork)(TVstPlug&)>
class TPluginWorkCommand : public TCommand {
 public:
  // The reference keeps the wrapper alive from posting until the command is destroyed, even if its
  // other owners let go in between.
  explicit TPluginWorkCommand(TVstPlug* plug) : mpPlug(plug) { mpPlug->AddReference(); }
  ~TPluginWorkCommand() override { mpPlug->ReleaseReference(); }
  void Execute() override {
    // The effect may have gone while the command waited in the queue; the wrapper alone is not
    // enough for the work.
    if (mpPlug->Effect()) {
      TWork(*mpPlug);
    }
  }

 private:
  TVstPlug* mpPlug;
};

// The template parameters here take plain functions, so this wraps the member call and its
// argument.
void ReadBusChanges(TVstPlug& plug) { plug.UpdateBuses(false); }

void RefreshFromPlugin(TVstPlug& plug) {
  plug.RefreshParameterCache();
  plug.CheckProgramChanged();
  plug.UpdateLatency();
}

// In the GUI role at once; from elsewhere posted there.
template <void (*TWork)(TVstPlug&)>
void RunInGuiRole(TVstPlug& plug) {
  const TThreadRole role = CurrentThreadRole();
  // The work is done before the plug-in's call returns. On other roles it happens later, so the
  // caller must not count on its result.
  if (role == kThreadRoleGui || role == kThreadRoleNone) {
    TWork(plug);
    return;
  }
  TThreadCommunicator* pCommunicator = TThreadCommunicator::Instance();
  // With no communicator there is nowhere to post, and the work is dropped.
  auto* pCommand = pCommunicator ? new TPluginWorkCommand<TWork>(&plug) : nullptr;
  if (pCommand) {
    pCommunicator->PostCommand(kThreadRoleGui, pCommand);
  }
}

// Sets `opened` only when this call began the maneuver. A maneuver that was already open belongs
// to someone else, and HostEndEdit must not close it. `opened` is never reset here, so repeated
// calls within one gesture keep it true.
void OpenParameterStep(TDocumentRoot* document, bool& opened) {
  if (document && !document->IsManeuverOpen()) {
    document->BeginManeuver();
    document->SetUndoActionName(ExpandProductMacros(TString(u"Plugin Parameter Change")), false,
                                0.0f);
    opened = true;
  }
}

}  // namespace

// ---- parameter edits from the plug-in

vst::TIntPtr TVstPlug::HostAutomate(int32_t index, float value) {
  TVstPlug& plug = *this;
  // Changes reported during instantiation are ignored, as are indices outside 0 to NumParameters()
  // - 1. This also keeps the -1 of "no edited parameter" from matching below.
  if (plug.IsBeingInstantiated() || index < 0 || index >= plug.NumParameters()) {
    return 0;
  }
  // The document and its undo steps are touched only on the GUI role; from elsewhere the value is
  // passed on alone.
  if (!IsGuiRole()) {
    plug.OnParameterAutomated(index, value);
    return 0;
  }
  TDocumentRoot* document = ApplicationDocument();
  // The parameter being edited is recorded in the gesture's undo step. The step is opened here if
  // it is not open by now, for example because another maneuver was running at begin edit.
  if (index == plug.mEditedParameter) {
    OpenParameterStep(document, plug.mUndoStepOpened);
    plug.OnParameterAutomated(index, value);
  } else {
    // A change outside the gesture, such as parameter 7 following an edit of parameter 3, is
    // applied without being recorded for undo.
    TSuspendUndoScope suspend(document);
    plug.OnParameterAutomated(index, value);
  }
  return 0;
}

// Starts a gesture: until HostEndEdit, changes of this parameter count as the user's edit. A
// second begin without an end moves the gesture to the new index but stays in the step already
// open.
void TVstPlug::HostBeginEdit(int32_t index) {
  TVstPlug& plug = *this;
  if (!IsGuiRole() || plug.IsBeingInstantiated()) {
    return;
  }
  OpenParameterStep(ApplicationDocument(), plug.mUndoStepOpened);
  plug.mEditGestureOpen = true;
  plug.mEditedParameter = index;
}

// Ends the gesture and forgets its state even when no step was open, so the next gesture starts
// fresh.
void TVstPlug::HostEndEdit() {
  TVstPlug& plug = *this;
  if (!IsGuiRole() || plug.IsBeingInstantiated()) {
    return;
  }
  TDocumentRoot* document = ApplicationDocument();
  // Closes the maneuver only if this plug-in's edit opened it; otherwise the code that began it
  // would lose its step halfway.
  if (document && document->IsManeuverOpen() && plug.mUndoStepOpened) {
    document->EndManeuver();
  }
  plug.mUndoStepOpened = false;
  plug.mEditGestureOpen = false;
  plug.mEditedParameter = -1;
}

namespace {

// On the audio role the answer is offline only when mOffline is exactly 2; other values, or no
// time info, count as realtime.
vst::TIntPtr ProcessLevel(const TAudioTimeInfo* timeInfo) {
  switch (CurrentThreadRole()) {
    case kThreadRoleGui: return vst::kProcessLevelUser;
    case kThreadRoleAudio:
      return timeInfo && timeInfo->mOffline == 2 ? vst::kProcessLevelOffline
                                                 : vst::kProcessLevelRealtime;
    default: return vst::kProcessLevelUnknown;
  }
}

// The answer is inverted: 0 means connected, 1 not connected. A synth has all outputs connected
// and no inputs; other plug-ins have the first two pins of each side.
vst::TIntPtr PinConnected(const TVstPlug& plug, int32_t pin, bool output) {
  if (plug.IsSynth()) {
    return output ? 0 : 1;
  }
  return pin == 0 || pin == 1 ? 0 : 1;
}

// ---- the file selector

TString SystemText(const char* text) {
  TString result;
  if (text) {
    result.FromMultiByte(text, kStringEncodingSystem);
  }
  return result;
}

// The caller owns the zero-terminated copy. It comes from MemAlloc, so it has to go back through
// MemFree, as CloseFileSelector does.
char* NewSystemText(const TString& text) {
  TByteArray bytes;
  text.ToMultiByte(bytes, kStringEncodingSystem);
  char* copy = static_cast<char*>(MemAlloc("#VstHost", size_t(bytes.Size()) + 1));
  std::memset(copy, 0, size_t(bytes.Size()) + 1);
  std::memcpy(copy, bytes.Data(), size_t(bytes.Size()));
  return copy;
}

// Returns 1 when a path was delivered and 0 on cancel, an unknown command or a buffer that is too
// small. mReserved notes who owns the returned memory, and CloseFileSelector relies on that note
// to free the right thing.
vst::TIntPtr OpenFileSelector(vst::TFileSelect* select) {
  if (!select || select->mType != vst::kFileType) {
    return 0;
  }
  const TDirectory start =
      select->mpInitialPath ? TDirectory(SystemText(select->mpInitialPath)) : TDirectory();
  // The title may fill its whole field without a closing zero; the extra zeroed byte ends it. The
  // file types below are copied the same way.
  char title[sizeof(select->mTitle) + 1] = {};
  std::memcpy(title, select->mTitle, sizeof(select->mTitle));
  const TString caption = SystemText(title);
  TStringList filters;
  // The range test needs the file commands to be numbered in one run from load to multiple load;
  // choosing a directory takes no filters.
  if (select->mCommand >= vst::kFileLoad && select->mCommand <= vst::kMultipleFilesLoad &&
      select->mpFileTypes) {
    for (int type = 0; type < select->mNumFileTypes; ++type) {
      char dosType[sizeof(vst::TFileType::mDosType) + 1] = {};
      std::memcpy(dosType, select->mpFileTypes[type].mDosType, sizeof(vst::TFileType::mDosType));
      // Types without an extension are skipped; "wav" becomes "*.wav".
      if (dosType[0] != 0) {
        filters.Append(TString(u"*.") + SystemText(dosType));
      }
    }
  }
  TStringList chosen;
  switch (select->mCommand) {
    case vst::kFileLoad: chosen.Append(OpenFileDialog(filters, start, caption)); break;
    case vst::kFileSave: chosen.Append(SaveFileDialog(filters, start, TString(), caption)); break;
    case vst::kMultipleFilesLoad: chosen = OpenMultipleFilesDialog(filters, start, caption); break;
    case vst::kDirectorySelect: chosen.Append(BrowseForFolder(start, caption).Path()); break;
    default: return 0;
  }
  // A dialog that returns an empty path still appended an entry, so trailing empty ones are
  // removed before asking whether anything was chosen.
  while (!chosen.IsEmpty() && chosen.Last().IsEmpty()) {
    chosen.RemoveLast();
  }
  if (chosen.IsEmpty()) {
    return 0;
  }
  if (select->mCommand == vst::kMultipleFilesLoad) {
    const int count = chosen.Count();
    // The count is also what CloseFileSelector uses to free the strings, so the plug-in has to
    // leave it unchanged until then.
    select->mNumReturnPaths = count;
    select->mpReturnMultiplePaths =
        static_cast<char**>(MemAlloc("#VstHost", sizeof(char*) * size_t(count)));
    select->mSizeReturnPath = int32_t(sizeof(char*)) * count;
    select->mReserved = vst::kFileSelectHostPaths;
    for (int i = 0; i < count; ++i) {
      select->mpReturnMultiplePaths[i] = NewSystemText(chosen[i]);
    }
    return 1;
  }
  TByteArray path;
  chosen[0].ToMultiByte(path, kStringEncodingSystem);
  if (select->mpReturnPath) {
    // The plug-in's own buffer takes the path only when it fits with its
    // zero; a buffer of unknown size takes nothing.
    if (select->mSizeReturnPath <= 0 || path.Size() + 1 > select->mSizeReturnPath) {
      return 0;
    }
    // A path of 20 bytes gets here only with a buffer of 21 or more. The memory stays the
    // plug-in's, and closing the selector will not free it.
    std::memcpy(select->mpReturnPath, path.Data(), size_t(path.Size()));
    select->mpReturnPath[path.Size()] = 0;
    select->mReserved = vst::kFileSelectPluginBuffer;
  } else {
    select->mpReturnPath = NewSystemText(chosen[0]);
    select->mSizeReturnPath = path.Size() + 1;
    select->mReserved = vst::kFileSelectHostPath;
  }
  select->mNumReturnPaths = 1;
  return 1;
}

// Frees only what OpenFileSelector allocated, told by mReserved together with a non-null pointer.
// A path in the plug-in's own buffer gets 0 and is left alone. The freed pointers are set to null,
// so closing the same selection twice frees nothing again.
vst::TIntPtr CloseFileSelector(vst::TFileSelect* select) {
  if (!select) {
    return 0;
  }
  if (select->mpReturnPath && select->mReserved == vst::kFileSelectHostPath) {
    MemFree(select->mpReturnPath);
    select->mpReturnPath = nullptr;
  } else if (select->mpReturnMultiplePaths && select->mReserved == vst::kFileSelectHostPaths) {
    // The strings go first, because the array that holds their addresses is freed after them.
    for (int i = 0; i < select->mNumReturnPaths; ++i) {
      MemFree(select->mpReturnMultiplePaths[i]);
      select->mpReturnMultiplePaths[i] = nullptr;
    }
    MemFree(select->mpReturnMultiplePaths);
    select->mpReturnMultiplePaths = nullptr;
  } else {
    return 0;
  }
  select->mSizeReturnPath = 0;
  return 1;
}

// Answers that need no plug-in.
bool AnswerWithoutPlugin(int32_t opcode, void* pointer, vst::TIntPtr& answer) {
  // True means the opcode is settled and `answer` holds the result, even if that is 0; false
  // leaves `answer` as it was.
  switch (opcode) {
    case vst::kHostVersion: answer = vst::kVstVersion; return true;
    case vst::kHostCurrentId: answer = ShellIdBeingInstantiated(); return true;
    case vst::kHostIdle:
      // Idle calls drive application frames only on the GUI role and after start-up; elsewhere the
      // plug-in just gets 0.
      if (IsGuiRole() && ApplicationIsInitialized()) {
        if (TVstHost* pHost = TVstHost::Instance()) {
          pHost->RunIdleFrame();
        }
      }
      answer = 0;
      return true;
    case vst::kHostGetNumAutomatableParameters: answer = kAutomatableParameters; return true;
    case vst::kHostGetParameterQuantization: answer = 1; return true;
    case vst::kHostWillReplaceOrAccumulate: answer = 1; return true;
    case vst::kHostGetAutomationState: answer = vst::kAutomationReadOnly; return true;
    case vst::kHostGetVendorString:
    case vst::kHostGetProductString: answer = CopyProductName(pointer); return true;
    case vst::kHostGetVendorVersion: answer = kHostVendorVersion; return true;
    case vst::kHostCanDo: answer = CanDo(nullptr, static_cast<const char*>(pointer)); return true;
    case vst::kHostGetLanguage: answer = kEnglish; return true;
    case vst::kHostOpenFileSelector:
      answer = OpenFileSelector(static_cast<vst::TFileSelect*>(pointer));
      return true;
    case vst::kHostCloseFileSelector:
      answer = CloseFileSelector(static_cast<vst::TFileSelect*>(pointer));
      return true;
    default: return false;
  }
}

}  // namespace

// ---- the callback's entries

void TVstPlug::ClaimCallbackEntry() {
  for (int entry = 0; entry < kCallbackEntryCount; ++entry) {
    // Must be reset for each entry: a failed exchange writes the current owner into it, and the
    // next comparison would then look for that owner instead of an empty slot.
    TVstPlug* free = nullptr;
    if (sEntryOwners[entry].compare_exchange_strong(free, this)) {
      mCallbackEntry = entry;
      return;
    }
  }
}

// Empties the slot for the next wrapper. A late call through this entry finds no owner and takes
// the search by effect. A second release does nothing.
void TVstPlug::ReleaseCallbackEntry() {
  if (mCallbackEntry >= 0) {
    sEntryOwners[mCallbackEntry].store(nullptr);
    mCallbackEntry = -1;
  }
}

vst::THostCallback TVstPlug::HostCallback() const {
  return mCallbackEntry >= 0 ? kEntries[mCallbackEntry] : &StaticVstHostCallback;
}

// Finds the wrapper from the effect alone. A plug-in that calls while it is still being created
// may not be known by its effect yet, so the wrapper under instantiation is taken instead.
vst::TIntPtr StaticVstHostCallback(vst::TEffect* effect, int32_t opcode, int32_t index,
                                   vst::TIntPtr value, void* pointer, float option) {
  TVstPlug* plug = TVstHost::FindPluginByEffect(effect);
  if (!plug) {
    plug = PluginBeingInstantiated();
  }
  return VstHostDispatch(plug, effect, opcode, index, value, pointer, option);
}

// The common end of both callback routes; `plug` may be null.
vst::TIntPtr VstHostDispatch(TVstPlug* plug, vst::TEffect* effect, int32_t opcode, int32_t index,
                             vst::TIntPtr value, void* pointer, float option) {
  // The first call that names an effect fills it in, so the cases below can already use it; an
  // effect once known is not replaced.
  if (plug && !plug->mpEffect && effect) {
    plug->mpEffect = effect;
  }
  // Taken before the general answers because "supplyIdle" depends on the plug-in's version class.
  if (opcode == vst::kHostCanDo) {
    return CanDo(plug, static_cast<const char*>(pointer));
  }
  vst::TIntPtr answer = 0;
  // The order matters: the general answers are tried even without a wrapper. Only what remains
  // needs one, and without it the answer stays 0.
  if (AnswerWithoutPlugin(opcode, pointer, answer) || !plug) {
    return answer;
  }
  TVstPlug& p = *plug;
  switch (opcode) {
    case vst::kHostAutomate: return p.HostAutomate(index, option);
    case vst::kHostPinConnected: return PinConnected(p, index, value != 0);
    case vst::kHostWantMidi: p.mWantsMidi = true; return 0;
    case vst::kHostGetTime: return vst::TIntPtr(p.TimeInfoForPlugin());
    case vst::kHostTempoAt: {
      const TAudioTimeInfo& time = p.TimeInfo();
      // A tempo of 120 is returned as 1200000.
      return (time.mFlags & TAudioTimeInfo::kTempoValid)
                 ? vst::TIntPtr(double(time.mTempo) * 10000.0)
                 : kTempoWithoutTimeInfo;
    }
    case vst::kHostIoChanged:
      // During instantiation the buses are not read again, yet the plug-in is still told yes.
      if (p.mpEffect && !p.IsBeingInstantiated()) {
        RunInGuiRole<&ReadBusChanges>(p);
      }
      return 1;
    case vst::kHostNeedIdle: p.mNeedsIdle = true; return p.VersionClass() < 5 ? 1 : 0;
    case vst::kHostSizeWindow: {
      // Asked while the window opens, the answer is no: the editor takes
      // the size from the rectangle it asks for afterwards. The window is
      // the GUI's: asked from the audio or another role of ours, too.
      TAudioPluginEditor* pEditor = p.Editor();
      const TThreadRole role = CurrentThreadRole();
      if (!pEditor || !pEditor->IsOpen() || (role != kThreadRoleGui && role != kThreadRoleNone)) {
        return 0;
      }
      // The width arrives in `index` and the height in `value`.
      pEditor->ResizeWindow({index, int(value)});
      return 1;
    }
    case vst::kHostGetSampleRate: {
      const TAudioTimeInfo& time = p.TimeInfo();
      // The rate of the current time info wins when it is marked valid; otherwise the wrapper's
      // own rate is used.
      return (time.mFlags & TAudioTimeInfo::kSampleRateValid) ? time.mSampleRate : p.SampleRate();
    }
    case vst::kHostGetBlockSize: return p.BlockSize() != 0 ? p.BlockSize() : p.EffectiveBlockSize();
    case vst::kHostGetCurrentProcessLevel: return ProcessLevel(&p.TimeInfo());
    case vst::kHostGetDirectory: {
      TVstHost* pHost = TVstHost::Instance();
      // The plug-in receives a pointer into the host's single buffer, valid as text only until the
      // next directory question overwrites it.
      return pHost ? vst::TIntPtr(pHost->StoreDirectory(p.PresetFolder().Path())) : 0;
    }
    case vst::kHostUpdateDisplay:
      if (!p.IsBeingInstantiated()) {
        RunInGuiRole<&RefreshFromPlugin>(p);
      }
      return 1;
    case vst::kHostBeginEdit: p.HostBeginEdit(index); return 0;
    case vst::kHostEndEdit: p.HostEndEdit(); return 0;
    default: return 0;
  }
}

// ---- the host

TVstHost::TVstHost() = default;

TVstHost::~TVstHost() = default;

TPtr<TAudioPlugin> TVstHost::CreateInProcessPlugin() { return TPtr<TAudioPlugin>(new TVstPlug()); }

// A linear search through the running plug-ins. The cast passes over those that run behind another
// kind of wrapper, and a null effect finds nothing.
TVstPlug* TVstHost::FindPluginByEffect(const vst::TEffect* effect) {
  TAudioPluginHost* pHost = effect ? TAudioPluginHost::Instance() : nullptr;
  if (!pHost) {
    return nullptr;
  }
  for (TAudioPlugin* plugin : pHost->RunningVstPlugins()) {
    TVstPlug* plug = dynamic_cast<TVstPlug*>(plugin);
    if (plug && plug->Effect() == effect) {
      return plug;
    }
  }
  return nullptr;
}

const char* TVstHost::StoreDirectory(const TString& folder) {
  TString text = folder;
  // "/presets/vst//" becomes "/presets/vst", while the root "/" keeps its only character.
  while (text.Length() > 1 && text.EndsWithChar(u'/')) {
    text.RemoveCharAt(text.Length() - 1);
  }
  TByteArray bytes;
  text.ToMultiByte(bytes, kStringEncodingSystem);
  // Longer paths are cut to leave room for the closing zero.
  const size_t length = std::min<size_t>(bytes.Size(), kDirectoryBytes - 1);
  std::memcpy(mDirectory, bytes.Data(), length);
  mDirectory[length] = 0;
  return mDirectory;
}

void TVstHost::SetIdleClock(TClock clock) { sIdleClock.store(clock); }

// Runs one application frame if enough time has passed since the last, so plug-ins may call idle
// as often as they like. The first call only starts the clock: the elapsed time is then 0.
void TVstHost::RunIdleFrame() {
  const uint64_t now = IdleClockNow();
  if (!mIdleClockStarted) {
    mIdleClockStarted = true;
    mLastIdleFrame = now;
  }
  const int frameRate = ApplicationMaxFrameRate();
  // A maximum of 60 frames gives 1000 / 60 = 16 ms, and the comparison below is strict, so the
  // next frame comes after 17 ms at the earliest.
  const uint64_t interval = frameRate > 0 ? 1000 / static_cast<uint64_t>(frameRate) : kIdleFrameMs;
  if (now - mLastIdleFrame > interval) {
    // Set before the frame runs, so an idle call made from inside the frame measures from its
    // start and does not at once begin another.
    mLastIdleFrame = now;
    RunApplicationFrame();
  }
}

// A folder counts only when it is both enabled and not empty. ScanForPlugins tests the same
// conditions and has to stay in step.
bool TVstHost::HasPluginFolders() const {
  const TAudioPluginHostPrefs* pPrefs = TAudioPluginHostPrefs::Instance();
  return pPrefs && ((pPrefs->mVstDirPathIsEnabled64Bit.Value() &&
                     !pPrefs->mVstDirPath64Bit.Value().IsEmpty()) ||
                    (pPrefs->mSecondaryVstDirPathIsEnabled64Bit.Value() &&
                     !pPrefs->mSecondaryVstDirPath64Bit.Value().IsEmpty()));
}

void TVstHost::ScanForPlugins() {
  const TAudioPluginHostPrefs* pPrefs = TAudioPluginHostPrefs::Instance();
  if (!pPrefs) {
    return;
  }
  TStringList folders;
  if (pPrefs->mVstDirPathIsEnabled64Bit.Value() && !pPrefs->mVstDirPath64Bit.Value().IsEmpty()) {
    folders.Append(pPrefs->mVstDirPath64Bit.Value().Path());
  }
  if (pPrefs->mSecondaryVstDirPathIsEnabled64Bit.Value() &&
      !pPrefs->mSecondaryVstDirPath64Bit.Value().IsEmpty()) {
    folders.Append(pPrefs->mSecondaryVstDirPath64Bit.Value().Path());
  }
  TStringList filters;
  filters.Append(TString(u"*") + DllExtension());
  // Restoring the earlier value rather than false keeps the flag set for an outer scan if this one
  // runs inside it.
  const bool wasScanning = mScanning;
  mScanning = true;
  ScanFolders(folders, filters);
  mScanning = wasScanning;
}

namespace {

TPtr<TAudioPluginHostImpl> CreateVstHost() { return TPtr<TAudioPluginHostImpl>(new TVstHost()); }

}  // namespace

// Registers the creator through which the general plug-in host obtains its VST implementation.
void VstHostingModuleInit() { SetAudioPluginHostImplCreator(&CreateVstHost); }

void VstHostingModuleExit() {
  // Clears the creator only if it is still this one, so a replacement set by another module
  // survives.
  if (AudioPluginHostImplCreator() == &CreateVstHost) {
    SetAudioPluginHostImplCreator(nullptr);
  }
}

}  // namespace velmora
