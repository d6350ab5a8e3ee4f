/*
 * Loads a VST plug-in library into the host's process, asks its entry function for an effect
 * record and works with the plug-in through that record. Calls through the record's functions go
 * through CallPlugin, which swaps the floating-point control word and catches faults; after a
 * fault the caller gets a neutral result. Instantiate has to succeed before the other calls reach
 * a plug-in, and Release takes things down again, editor first and library last. For a block,
 * PrepareProcess refreshes the time, SendPendingMidi hands over the due events, and Process
 * renders and then follows up a program change that was sent.
 */
#include "hosting/vst/VstPlug.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/uio.h>
#include <unistd.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

#include "foundation/files/Directory.h"
#include "foundation/files/File.h"
#include "foundation/system/CrashHandler.h"
#include "foundation/system/Log.h"
#include "foundation/system/Messages.h"
#include "foundation/system/Seam.h"
#include "foundation/text/Exceptions.h"
#include "foundation/text/ValueText.h"
#include "foundation/threads/ProcessorInfo.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "hosting/AudioPluginHost.h"
#include "hosting/vst/VstPlugNames.h"

namespace velmora {

namespace {

constexpr int kTextBytes = TVstPlug::kTextBytes;
constexpr int kVendorSpecificBytes = 256;
// The low six bits of MXCSR are sticky exception flags that arithmetic raises as it runs. Two
// words that differ there alone describe the same mode, so comparisons mask these bits out.
constexpr uint32_t kMxcsrExceptionFlags = 0x3F;
constexpr uint32_t kFlushToZero = 0x8000;
// Slots below this number belong to thread roles, and the audio workers follow: worker 2 uses slot
// kRoleSlots + 2.
constexpr int kRoleSlots = kThreadRoleCount;
constexpr int kOldNovationPauses = 5;
constexpr int kOldNovationPauseMs = 500;
constexpr int kSlowProgramChangePauseMs = 10000;

// What a thread starts plug-ins with: the process's word at its start,
// with flush-to-zero.
const uint32_t sStartMxcsr = _mm_getcsr() | kFlushToZero;

// Names the wrapper while the plug-in's entry function runs. mpEffect is set after that function
// returns, so a callback made during it cannot be matched to a wrapper by its effect record.
std::atomic<TVstPlug*> sInstantiating{nullptr};
// Zero means that no plug-in inside a shell was asked for; ReadNames chooses its source for the
// name by this value.
std::atomic<int32_t> sShellIdBeingInstantiated{0};

void DefaultSleep(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
// Never null: SetSleepFunction puts DefaultSleep in place of a null argument, so callers may call
// the loaded pointer without a test.
std::atomic<TVstPlug::TSleep> sSleep{&DefaultSleep};
std::atomic<TVstPlug::TFaultHandler> sFaultHandler{nullptr};
TSeam<TVstPlug::TEditorCreator> sEditorCreator("VST editor");

// The handler is loaded once and then both tested and called. A second load could see the null
// that SetFaultHandler stored in between.
void TellFaultHandler(TVstGuardedCall call) {
  if (const TVstPlug::TFaultHandler handler = sFaultHandler.load()) {
    handler(call);
  }
}

void LogVst(const TString& text) { TLog::Log("VstPlugs", "%s", text.CString()); }

// Copies `size` bytes of a plug-in's memory through the kernel, which
// reports an address range that is not mapped instead of faulting on it:
// false when the plug-in's memory ends before its stated size.
// Where the system's policy refuses that call, a pipe does the same: a
// write from memory that is not mapped fails instead of faulting. Without
// a descriptor for the pipe the size cannot be checked: refused.
bool CopyPluginMemoryThroughPipe(const void* source, int size, TByteArray& target) {
  int ends[2];
  // Not blocking: a pipe may hold less than asked for, and a write then
  // answers with what it took.
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
    return false;
  }
  const auto* pFrom = static_cast<const char*>(source);
  char* pTo = target.Data();
  int64_t done = 0;
  bool whole = true;
  // A size of 100000 takes two rounds if the pipe accepts full pieces: 65536 bytes, then 34464. A
  // piece that was taken only in part is continued from where it ended, because done grows by what
  // was written and not by what was asked.
  while (whole && done < size) {
    // Each piece is read back before the next.
    const size_t piece = size_t(std::min<int64_t>(size - done, 65536));
    // The inner loop has emptied the pipe before the next write, so a full pipe is not what makes
    // a write fail here. The retry macro repeats calls that a signal interrupted.
    const ssize_t written = TEMP_FAILURE_RETRY(write(ends[1], pFrom + done, piece));
    whole = written > 0;
    // One read may return less than was written, so reading goes on until the whole piece is back.
    // Leaving bytes behind would shift the following pieces in the target.
    for (ssize_t got = 0; whole && got < written;) {
      const ssize_t pulled =
          TEMP_FAILURE_RETRY(read(ends[0], pTo + done + got, size_t(written - got)));
      whole = pulled > 0;
      got += pulled;
    }
    done += whole ? written : 0;
  }
  close(ends[0]);
  close(ends[1]);
  return whole;
}

// The target gets its full size before the copy, so after a false result it holds bytes that mean
// nothing and the caller has to empty it, as ChunkOf does.
bool CopyPluginMemory(const void* source, int size, TByteArray& target) {
  target.SetSize(size);
  iovec local{target.Data(), size_t(size)};
  iovec remote{const_cast<void*>(source), size_t(size)};
  // The process reads its own memory through the kernel. Where the range ends early, the call
  // returns a short count or EFAULT, and both mean that the stated size is wrong.
  const ssize_t copied = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
  if (copied == ssize_t(size)) {
    return true;
  }
  // Any error other than EFAULT says nothing about the memory, only that the call itself was
  // refused or is not available. The pipe then decides.
  if (copied < 0 && errno != EFAULT) {
    return CopyPluginMemoryThroughPipe(source, size, target);
  }
  return false;
}

void LogVst(const char16_t* pattern, const TString& a1 = TString(), const TString& a2 = TString(),
            const TString& a3 = TString()) {
  LogVst(TString::Format(TString(pattern), a1, a2, a3));
}

// Without a thread manager no thread counts as audio, so faults are then logged and reported on
// the thread where they happened.
bool IsAudioSide() {
  TThreadManager* pManager = TThreadManager::Instance();
  if (!pManager) {
    return false;
  }
  return pManager->CurrentThreadInfo().mRole == kThreadRoleAudio;
}

// The text is not the caller's to free. TFaultCommand keeps this bare pointer, so a role name has
// to outlive the commands that carry it.
const char* CurrentThreadName() {
  TThreadManager* pManager = TThreadManager::Instance();
  return pManager ? pManager->CurrentRoleName() : "???";
}

// A text the plug-in wrote into a zero-filled buffer; one that filled the
// buffer without its zero ends at the buffer's end.
template <size_t TBytes>
TString TextOf(char (&buffer)[TBytes]) {
  buffer[TBytes - 1] = 0;
  TString text;
  text.FromMultiByte(buffer, kStringEncodingSystem);
  return text;
}

// The text as 8-bit text of the system code page into a zero-filled
// buffer, cut to leave room for its zero.
template <size_t TBytes>
void CopyText(char (&buffer)[TBytes], const TString& text) {
  TByteArray bytes;
  text.ToMultiByte(bytes, kStringEncodingSystem);
  if (bytes.Size() > 0) {
    std::memcpy(buffer, bytes.Data(), std::min(size_t(bytes.Size()), TBytes - 1));
  }
}

// For names and labels that are shown in one line: line breaks become spaces first, so breaks at
// the ends are trimmed away with the other blanks.
template <size_t TBytes>
TString CleanText(char (&buffer)[TBytes]) {
  TString text = TextOf(buffer);
  text.LineBreaksToSpaces();
  text.Trim();
  return text;
}

// The constructor fills all three time records with these values. A plug-in that asks for the time
// before the first block thus reads a usable tempo, rate and time signature instead of zeros it
// might divide by.
vst::TTimeInfo StartTimeInfo() {
  vst::TTimeInfo info = {};
  info.mSampleRate = 44100.0;
  info.mTempo = 120.0;
  info.mCycleEndPos = 1.0;
  info.mTimeSigNumerator = 4;
  info.mTimeSigDenominator = 4;
  info.mSmpteFrameRate = 1;
  return info;
}

// Reads the characters 0 to 3 of each text, so an entry needs at least four; a shorter id is
// padded with blanks, as in "VCP ".
bool FourCharactersIn(int32_t id, std::initializer_list<const char*> ids) {
  for (const char* text : ids) {
    if (id == vst::FourCharacters(text[0], text[1], text[2], text[3])) {
      return true;
    }
  }
  return false;
}

// Compares as unsigned, because ids such as 0xBA7ACD30 do not fit a positive int32_t and reach us
// as negative numbers.
bool IdIn(int32_t id, std::initializer_list<uint32_t> ids) {
  for (uint32_t value : ids) {
    if (uint32_t(id) == value) {
      return true;
    }
  }
  return false;
}

bool ContainsAnyNoCase(const TString& text, std::initializer_list<const char16_t*> parts) {
  for (const char16_t* part : parts) {
    if (text.ContainsNoCase(TString(part))) {
      return true;
    }
  }
  return false;
}

bool StartsWithAnyNoCase(const TString& text, std::initializer_list<const char16_t*> parts) {
  for (const char16_t* part : parts) {
    if (text.StartsWithNoCase(TString(part))) {
      return true;
    }
  }
  return false;
}

}  // namespace

// ---- the fatal error report

const char16_t* GuardedCallName(TVstGuardedCall call) {
  // The returned names appear as the operation in the fatal error text. A value outside the
  // enumeration gives an empty name rather than a null pointer.
  switch (call) {
    case TVstGuardedCall::kDispatch: return u"Dispatch";
    case TVstGuardedCall::kGetParameterValue: return u"GetParameterValue";
    case TVstGuardedCall::kSetParameterValue: return u"SetParameterValue";
    case TVstGuardedCall::kProcess: return u"Process";
  }
  return u"";
}

// The arguments fill the pattern in order: plug-in, vendor, operation, thread. The thread name is
// passed in because the text may be built on another thread than the one that faulted.
TString FatalPluginErrorText(const TString& displayName, const TString& vendor,
                             const TString& operation, const TString& threadName) {
  const TString pattern(
      u"Ouch. The VST plugin '%s (from %s)' crashed in VST event/function: '%s', Thread: '%s'\n\n"
      u"IMPORTANT: This is a fatal error. Please save the current document under a !new! name to "
      u"prevent "
      u"losing important data. $MProductString will silently ignore any following errors from this "
      u"plug-in.\n\n"
      u"DO NOT IGNORE THIS ERROR; DO NOT CONTINUE USING THE PLUGIN. THIS CAN DESTROY YOUR SONG OR "
      u"CAUSE "
      u"OTHER RANDOM CRASHES AND PROBLEMS!\n\n"
      u"It's most likely that this is a bug in the VST plugin, so please report this problem to "
      u"the authors "
      u"of this plugin in order to get the problem fixed!");
  return TString::Format(pattern, displayName, vendor, operation, threadName);
}

void TVstPlugShowFatalErrorCommand::Execute() {
  ShowWarningMessage(mText, TString::Format(TString(u"Fatal VST Plugin Error")));
}

// Takes the thread's name here, on the calling thread, and hands the finished text to the GUI
// role. Without a communicator the message is shown directly on the calling thread.
void PostFatalPluginError(const TString& displayName, const TString& vendor,
                          const TString& operation) {
  const TString text =
      FatalPluginErrorText(displayName, vendor, operation, TString(CurrentThreadName()));
  TThreadCommunicator* pCommunicator = TThreadCommunicator::Instance();
  TVstPlugShowFatalErrorCommand* pCommand = new TVstPlugShowFatalErrorCommand(text);
  if (pCommunicator && pCommand) {
    pCommunicator->PostCommand(kThreadRoleGui, pCommand);
  } else if (pCommand) {
    // Nobody else holds the command on this road, so it is given a reference for the time it runs
    // and given up through the same count that a queue would use.
    pCommand->AddReference();
    pCommand->Execute();
    pCommand->ReleaseReference();
  }
}

// What a fault on the audio side leaves for the GUI role: its log lines and
// the report, made where they may allocate. Holds the plug-in until it ran.
class TVstPlug::TFaultCommand : public TCommand {
 public:
  // Takes the decisions already made by OnGuardedCallFault as flags. The crash counter and the
  // pending report were updated at the time of the fault and must not be evaluated again when the
  // command runs later.
  TFaultCommand(const TVstPlug* plug, TVstGuardedCall call, bool logFault, bool logStop,
                bool report, const char* threadName)
      : mpPlug(const_cast<TVstPlug*>(plug)),
        mCall(call),
        mLogFault(logFault),
        mLogStop(logStop),
        mReport(report),
        mpThreadName(threadName) {
    // The matching release is in the destructor, so the plug-in stays alive even if the command is
    // dropped without running.
    mpPlug->AddReference();
  }
  ~TFaultCommand() override { mpPlug->ReleaseReference(); }

  void Execute() override {
    if (mLogFault) {
      mpPlug->LogFault(mCall);
    }
    if (mLogStop) {
      LogVst(u"Will stop logging errors from this plug now to prevent flooding the log...");
    }
    if (mReport) {
      // Executed in place and not posted, since this code already runs in the GUI role. The thread
      // name is the stored one; the current thread's name would be that of the GUI.
      TVstPlugShowFatalErrorCommand(FatalPluginErrorText(mpPlug->mDisplayName, mpPlug->mVendor,
                                                         TString(GuardedCallName(mCall)),
                                                         TString(mpThreadName)))
          .Execute();
    }
  }

 private:
  TVstPlug* mpPlug;
  TVstGuardedCall mCall;
  bool mLogFault;
  bool mLogStop;
  bool mReport;
  const char* mpThreadName;
};

// ---- construction

TVstPlug::TVstPlug()
    : mpEventBlock(new uint8_t[sizeof(vst::TEvents) + kMidiSlotCount * sizeof(vst::TEvent*)]()),
      mTimeInfo(StartTimeInfo()),
      mPendingTimeInfo(StartTimeInfo()),
      mPublishedTimeInfo(StartTimeInfo()) {
  // Audio workers get slots of their own on machines with more than one processor: with 8
  // processors there are kRoleSlots + 8. With a single processor there are none, and ThreadSlot
  // answers -1 for an index beyond the array.
  const int processors = LogicalProcessorCount();
  mFpuSlotCount = kRoleSlots + (processors > 1 ? processors : 0);
  mpFpuStates.reset(new uint32_t[mFpuSlotCount]);
  for (int slot = 0; slot < mFpuSlotCount; ++slot) {
    mpFpuStates[slot] = sStartMxcsr;
  }
  // Faults inside plug-in calls come back to the guards only through our
  // handlers.
  TCrashHandler::Install();
  ClaimCallbackEntry();
}

// The callback entry goes last, because a plug-in may still call the host back while it is being
// closed.
TVstPlug::~TVstPlug() {
  if (IsInstantiated()) {
    Unload();
  }
  ReleaseCallbackEntry();
}

void TVstPlug::SetEditorCreator(TEditorCreator creator) { sEditorCreator.Set(creator); }

TVstPlug::TEditorCreator TVstPlug::EditorCreator() { return sEditorCreator.Get(); }

void TVstPlug::SetSleepFunction(TSleep sleep) { sSleep.store(sleep ? sleep : &DefaultSleep); }

void TVstPlug::SetFaultHandler(TFaultHandler handler) { sFaultHandler.store(handler); }

TVstPlug* PluginBeingInstantiated() { return sInstantiating.load(); }

int32_t ShellIdBeingInstantiated() { return sShellIdBeingInstantiated.load(); }

bool TVstPlug::IsBeingInstantiated() const { return mInstantiating; }

// Gives 0 for a slot that does not exist, so callers may pass on ThreadSlot's -1 unchecked.
uint32_t TVstPlug::SlotMxcsr(int slot) const {
  return slot >= 0 && slot < mFpuSlotCount ? mpFpuStates[slot] : 0;
}

// ---- guarded calls

int TVstPlug::ThreadSlot() const {
  // Finds the floating-point slot of the current thread, or -1 when it has none. CallPlugin then
  // runs the plug-in with the caller's own control word and remembers nothing.
  TThreadManager* pManager = TThreadManager::Instance();
  if (!pManager) {
    return -1;
  }
  const TThreadManager::TLocalThreadInfo info = pManager->CurrentThreadInfo();
  int slot = -1;
  // Audio workers are told apart by their index, because several of them share one role and may
  // run at the same time; with one common slot they would overwrite each other's word. An audio
  // thread without a worker index uses the slot of its role.
  if (info.mRole == kThreadRoleAudio && info.mWorkerIndex >= 0) {
    slot = kRoleSlots + info.mWorkerIndex;
  } else if (info.mRole >= 0 && info.mRole < kRoleSlots) {
    slot = info.mRole;
  }
  return slot < mFpuSlotCount ? slot : -1;
}

// Runs the body under the crash guard with the plug-in's own control word and returns false if it
// faulted. Results written by the body are incomplete after false, so callers replace them with a
// neutral value.
template <typename TBody>
bool TVstPlug::CallPlugin(TBody&& body) const {
  // Loading the word stalls the processor, so it is loaded only when the
  // mode differs: the plug-in runs with its own control bits, the flags
  // raised so far are left as they are, and the caller gets its exact word
  // back while the slot keeps the plug-in's mode without flags.
  const uint32_t caller = _mm_getcsr();
  const int slot = ThreadSlot();
  // A caller word of 0x1F80 against a slot of 0x9F80 differs in the flush-to-zero bit, so the slot
  // is loaded. 0x1FA0 against 0x1F80 differs in an exception flag alone and costs no load.
  if (slot >= 0 && ((mpFpuStates[slot] ^ caller) & ~kMxcsrExceptionFlags) != 0) {
    _mm_setcsr(mpFpuStates[slot]);
  }
  const bool completed = TCrashHandler::RunGuarded(body);
  // Read straight after the guarded call, before other code can change it: this is the mode the
  // plug-in left behind, which the next call on this slot starts with.
  const uint32_t word = _mm_getcsr();
  if (slot >= 0) {
    // After a fault the plug-in starts over with the default on this slot.
    mpFpuStates[slot] = completed ? word & ~kMxcsrExceptionFlags : kDefaultMxcsr;
  }
  // Compared with the flags included, so the caller gets back its exact word, also where the
  // plug-in raised nothing but exception flags.
  if (word != caller) {
    _mm_setcsr(caller);
  }
  return completed;
}

void TVstPlug::LogFault(TVstGuardedCall call) const {
  switch (call) {
    case TVstGuardedCall::kDispatch: LogVst(u"Caught exception in VSTPlug::Dispatch"); break;
    case TVstGuardedCall::kGetParameterValue:
      LogVst(u"Caught exception in VSTPlug::ParameterValue");
      break;
    case TVstGuardedCall::kSetParameterValue:
      LogVst(u"Caught exception in VSTPlug::SetParameterValue");
      break;
    case TVstGuardedCall::kProcess:
      LogVst(u"Plugin '%s' crashed in its audio process function!", mDisplayName);
      break;
  }
}

// Decides what is logged and reported after a fault, then does it here or, from the audio side,
// hands it to the GUI role. The fault handler hears of each fault that comes through here, also of
// those that are no longer logged.
void TVstPlug::OnGuardedCallFault(TVstGuardedCall call) const {
  TellFaultHandler(call);
  bool logFault = true;
  bool logStop = false;
  if (call == TVstGuardedCall::kProcess) {
    // With a limit of 3, crashes one to three are logged, the third adds the line that logging
    // stops, and the fourth is silent. The counter stops at the limit, so it cannot overflow
    // however often the plug-in crashes.
    logFault = mProcessCrashCount < kLoggedProcessCrashes;
    logStop = mProcessCrashCount == kLoggedProcessCrashes - 1;
    if (logFault) {
      ++mProcessCrashCount;
    }
  }
  // The exchange takes the pending report in one step. If two threads fault at the same moment,
  // one of them sees true and the user gets one message.
  const bool report = mFatalErrorPending.exchange(false);
  if (!logFault && !report) {
    return;
  }
  // The audio side hands it all to the GUI role: no log, text or box here.
  if (IsAudioSide()) {
    TThreadCommunicator* pCommunicator = TThreadCommunicator::Instance();
    // Without a communicator the fault leaves no log line and no message from here, as the audio
    // side must not make them itself.
    TFaultCommand* pCommand = pCommunicator ? new TFaultCommand(this, call, logFault, logStop,
                                                                report, CurrentThreadName())
                                            : nullptr;
    if (pCommand) {
      pCommunicator->PostCommand(kThreadRoleGui, pCommand);
    }
    return;
  }
  if (logFault) {
    LogFault(call);
  }
  if (logStop) {
    LogVst(u"Will stop logging errors from this plug now to prevent flooding the log...");
  }
  if (report) {
    PostFatalPluginError(mDisplayName, mVendor, TString(GuardedCallName(call)));
  }
}

// The general road to the plug-in's dispatcher. It returns 0 when there is no effect, when the
// effect has no dispatcher and after a fault, so callers cannot tell these from a plug-in that
// answers 0; EditIdle makes its call itself for that reason.
vst::TIntPtr TVstPlug::Dispatch(int32_t opcode, int32_t index, vst::TIntPtr value, void* pointer,
                                float option) const {
  vst::TEffect* pEffect = mpEffect;
  if (!pEffect || !pEffect->mDispatcher) {
    return 0;
  }
  vst::TIntPtr result = 0;
  if (!CallPlugin(
          [&] { result = pEffect->mDispatcher(pEffect, opcode, index, value, pointer, option); })) {
    OnGuardedCallFault(TVstGuardedCall::kDispatch);
    return 0;
  }
  return result;
}

// ---- loading

bool TVstPlug::LoadLibrary(const TString& path) {
  // The entries are checked before dlopen, which runs the library's own initializers. A file
  // without a known entry is turned away here, except for a bridge's bootstrap library.
  const TVstLibraryEntries entries = ReadVstLibraryEntries(path);
  if (!entries.mReadable) {
    // Gives the log a reason: a file that exists but could not be read as a library counts as
    // ENOEXEC, a missing one as ENOENT.
    const int error = FileExists(path) ? ENOEXEC : ENOENT;
    LogVst(u"Instantiate FAILED (failed to load the DLL - Error:'%s')", IntToString(error));
    LogVst(u"Instantiate FAILED (failed to access the DLL)");
    return false;
  }
  if (entries.mBridgeBootstrap) {
    LogVst(u"Ignoring jBridge bootstrip dll");
  } else if (!entries.mVstPluginMain && !entries.mMain) {
    LogVst(u"Instantiate FAILED (DLL is no VST Plug)");
    return false;
  }
  // The loader never searches the current folder: no folder switch.
  dlerror();
  // Both error sources are cleared before the load, dlerror() above and errno here, so that what
  // is logged after a failure belongs to this dlopen and not to an earlier call.
  errno = 0;
  // RTLD_NOW resolves all functions at once, so a missing symbol fails here and not in the middle
  // of a later call. RTLD_LOCAL keeps the library's symbols, such as its main, from being used to
  // resolve those of libraries loaded later.
  mpModule = dlopen(path.CString(), RTLD_NOW | RTLD_LOCAL);
  if (!mpModule) {
    const char* reason = dlerror();
    LogVst(u"Instantiate FAILED (failed to load the DLL - error: %s)", IntToString(errno));
    LogVst(TString(reason ? reason : "unknown loader error"));
    return false;
  }
  return true;
}

void TVstPlug::UnloadLibrary() {
  if (mpModule) {
    dlclose(mpModule);
    mpModule = nullptr;
  }
}

// The way out when the entry function itself crashed. That call did not go through Dispatch, so no
// fatal error message is posted: the fault handler is told, a line is logged and Instantiate
// returns false.
bool TVstPlug::FailInstantiateAfterFault() {
  TellFaultHandler(TVstGuardedCall::kDispatch);
  sInstantiating.store(nullptr);
  LogVst(u"Instantiate FAILED (caught structured exception) !!!");
  if (TAudioPluginHost* pHost = TAudioPluginHost::Instance()) {
    pHost->UnregisterRunningPlugin(kPluginArchitectureVst, this);
  }
  if (mpEffect) {
    Dispatch(vst::kEffClose);
    mpEffect = nullptr;
  }
  UnloadLibrary();
  mInstantiating = false;
  return false;
}

// Loads the library, calls its entry, reads names and quirks, then opens and activates the
// plug-in. It returns true with the plug-in active and an editor object requested; a failed step
// undoes what was done and returns false.
bool TVstPlug::Instantiate(const TString& path, const TString& shellPluginId, int /*loadMode*/) {
  int shellId = 0;
  // An empty text or one that is no number means the plug-in itself, not one inside a shell.
  if (shellPluginId.IsEmpty() || !StringToInt(shellId, shellPluginId)) {
    shellId = 0;
  }
  sShellIdBeingInstantiated.store(shellId);
  LogVst(u"Trying to instantiate %s", path);
  mInstantiating = true;
  // Leaves the caller's word as it found it on every road.
  struct TCallerMxcsr {
    const uint32_t mWord = _mm_getcsr();
    ~TCallerMxcsr() { _mm_setcsr(mWord); }
  } caller;
  const int slot = ThreadSlot();
  // Shared by the failures that need no more than unloading. Once mpEffect is set, the plug-in has
  // to be closed and the pointer cleared before this runs, because the effect's code lives in the
  // library that is unloaded here.
  auto fail = [&](const char16_t* line) {
    if (line) {
      LogVst(line);
    }
    UnloadLibrary();
    sInstantiating.store(nullptr);
    mInstantiating = false;
    return false;
  };
  if (!LoadLibrary(path)) {
    return fail(nullptr);
  }
  using TEntry = vst::TEffect* (*)(vst::THostCallback);
  // The newer entry name is tried first; "main" is the fallback of older plug-ins.
  TEntry entry = reinterpret_cast<TEntry>(dlsym(mpModule, "VSTPluginMain"));
  if (!entry) {
    entry = reinterpret_cast<TEntry>(dlsym(mpModule, "main"));
  }
  if (!entry) {
    return fail(u"Instantiate FAILED (No main) !!!");
  }
  mSynthEditVersion = DetectSynthEditVersion(mpModule);
  // Five pauses of 500 ms hold the start back by 2.5 seconds, for this kind of plug-in and on
  // machines with more than one processor.
  if (LogicalProcessorCount() > 1 && IsOldNovationPlugin(path)) {
    for (int pause = 0; pause < kOldNovationPauses; ++pause) {
      sSleep.load()(kOldNovationPauseMs);
    }
  }
  // Set right before the entry call and cleared again on each way out of it.
  // PluginBeingInstantiated gives the wrapper to callbacks that come in between.
  sInstantiating.store(this);
  vst::TEffect* pEffect = nullptr;
  const vst::THostCallback callback = HostCallback();
  if (!CallPlugin([&] { pEffect = entry(callback); })) {
    return FailInstantiateAfterFault();
  }
  // A record without the magic number is not used at all, not even to close it, since its function
  // pointers mean nothing.
  if (!pEffect || pEffect->mMagic != vst::kEffectMagic) {
    mpEffect = nullptr;
    return fail(u"Instantiate FAILED (MagicMatch) !!!");
  }
  mpEffect = pEffect;
  if (TAudioPluginHost* pHost = TAudioPluginHost::Instance()) {
    // Registered as soon as the effect is known and before sInstantiating is cleared, so there is
    // no gap in which a callback could find the wrapper in neither place.
    pHost->RegisterRunningPlugin(kPluginArchitectureVst, this);
  }
  sInstantiating.store(nullptr);
  if (!ReadNames(path)) {
    if (TAudioPluginHost* pHost = TAudioPluginHost::Instance()) {
      pHost->UnregisterRunningPlugin(kPluginArchitectureVst, this);
    }
    LogVst(u"Instantiate FAILED (No EffectName) !!!");
    Dispatch(vst::kEffClose);
    mpEffect = nullptr;
    return fail(nullptr);
  }
  // Needs the names, as several quirks go by vendor or plug-in name, and comes before the steps
  // below, which depend on the version class, the category and the buffer settings found there.
  AnalyzeQuirks();
  if (mCategory == vst::kPlugCategoryShell) {
    CollectShellPluginIds();
  }
  // The order counts: rate and block size are set up before kEffOpen and sent again after it, and
  // the buses are read before the plug-in is made active.
  ChangeSampleRate(RequestedSampleRate());
  UpdateBlockSize(-1);
  Dispatch(vst::kEffOpen);
  SetSampleRate(RequestedSampleRate());
  SetBlockSize(EffectiveBlockSize());
  UpdateBuses(true);
  SetActive(true);
  // A shell is a container that lists other plug-ins, so its parameter values are not read.
  if (mCategory != vst::kPlugCategoryShell) {
    RefreshParameterCache();
  }
  // What the plug-in finds on this thread from now on.
  _mm_setcsr(kDefaultMxcsr);
  if (slot >= 0) {
    mpFpuStates[slot] = kDefaultMxcsr;
  }
  const TEditorCreator editorCreator = sEditorCreator.Get();
  // The generic editor stands in when the plug-in has no window of its own or when no creator is
  // set.
  mpEditor = HasEditor() && editorCreator
                 ? editorCreator(*this)
                 : TPtr<TAudioPluginEditor>(new TGenericAudioPluginEditor(this));
  mInstantiating = false;
  LogVst(u"Instantiate OK");
  return true;
}

// Takes down in the order of dependence: the editor before the effect it talks to, the effect
// before the library its code lives in. Each part is tested first, so a second call finds nothing
// left to close.
void TVstPlug::Release() {
  LogVst(u"Releasing %s...", LocalFilePath());
  if (mpEditor) {
    mpEditor->CloseEditor();
    mpEditor = nullptr;
  }
  if (mpEffect) {
    if (IsActive()) {
      // The plug-in is switched off before it leaves the host's list and before kEffClose, so it
      // is not closed while still active.
      SetActive(false);
    }
    if (TAudioPluginHost* pHost = TAudioPluginHost::Instance()) {
      pHost->UnregisterRunningPlugin(kPluginArchitectureVst, this);
    }
    Dispatch(vst::kEffClose);
    mpEffect = nullptr;
  }
  if (mpModule) {
    // The member is cleared before dlclose runs. If the library's own clean-up faults, no later
    // call tries to close the same handle again.
    void* pModule = mpModule;
    mpModule = nullptr;
    if (!TCrashHandler::RunGuarded([&] { dlclose(pModule); })) {
      LogVst(u"Caught exception in VSTPlug::Destruct");
    }
  }
  LogVst(u"%s was released", LocalFilePath());
}

// ---- names and analysis

bool TVstPlug::ReadNames(const TString& path) {
  // Fills mVendor, mName, mProductName and mDisplayName, and returns false only for a plug-in
  // inside a shell that gives no usable name. Otherwise the name comes from the file's path.
  char vendorText[kTextBytes] = {};
  const bool answered = Dispatch(vst::kEffGetVendorString, 0, 0, vendorText) != 0;
  // Ended at the buffer's end before any string function reads it.
  const TString vendor = TextOf(vendorText);
  // "Vendor String" is a placeholder text and not a vendor. It counts as no answer, and the vendor
  // is then derived from the plug-in's name.
  const bool hasVendor =
      answered && vendorText[0] != 0 && std::strcmp(vendorText, "Vendor String") != 0;
  // The plug-ins of a shell share one file, so the path cannot tell them apart and the plug-in has
  // to name itself.
  if (sShellIdBeingInstantiated.load() != 0) {
    char effectName[kTextBytes] = {};
    if (Dispatch(vst::kEffGetEffectName, 0, 0, effectName) == 0) {
      return false;
    }
    TString product = TextOf(effectName);
    product.Trim();
    // Colons are taken out of the product name but stay in mName: the answer "Comp:Mono" gives the
    // product "CompMono". An answer of nothing but blanks and colons counts as no name.
    product.RemoveAllNoCase(TString(u":"));
    if (product.IsEmpty()) {
      return false;
    }
    mName = TextOf(effectName);
    mVendor = hasVendor ? CleanVendorName(vendor) : VendorFromPluginName(mName);
    mProductName = product;
  } else {
    mName = PluginNameFromPath(path);
    mVendor = hasVendor ? CleanVendorName(vendor) : VendorFromPluginName(mName);
    mProductName = mName;
  }
  mDisplayName = MakePluginDisplayName(mProductName, mVendor);
  return true;
}

// Sets the version class, the category and the special settings for known plug-ins, matched by
// unique id, vendor or name. It changes the effect record in two cases, so code that reads the
// record later sees the corrected values.
void TVstPlug::AnalyzeQuirks() {
  const int32_t id = mpEffect->mUniqueId;
  // For this id the count in the record itself is lowered by two, so NumParameters and the index
  // checks leave out the last two parameters.
  if (FourCharactersIn(id, {"DPol"})) {
    mpEffect->mNumParams -= 2;
  }
  const int32_t version = int32_t(Dispatch(vst::kEffGetVstVersion));
  mVersionClass = VstVersionClass(version);
  mCategory = int(Dispatch(vst::kEffGetPlugCategory));
  LogVst(u"Analyzing VST plugin '%s', Unique ID:%s, Version:%s", mDisplayName, IntToString(id),
         IntToString(version));
  // The text has 19 characters and its closing zero, which fills the 20 bytes exactly. It is a
  // writable array because Dispatch takes a plain pointer.
  char canDo[20] = "receiveVstMidiEvent";
  // Only a positive answer means yes: -1 is the plug-in's "cannot".
  if (Dispatch(vst::kEffCanDo, 0, 0, canDo) > 0) {
    mWantsMidi = true;
  }
  if (FourCharactersIn(id, {"CWam"})) {
    LogVst(u"Enforcing Stereo IO bus routing for plugin '%s'", mDisplayName);
    SetEnforceStereoBusRouting();
  }
  if (FourCharactersIn(id, {"NMph"})) {
    LogVst(u"Enforce using 'Accumulate' processing functions for plugin '%s'", mDisplayName);
    // Process chooses its function by this flag, so clearing it leads to the plug-in's mProcess
    // from the first block on.
    mpEffect->mFlags &= ~vst::kFlagCanReplacing;
  }
  const bool staticBuffers =
      FourCharactersIn(
          id, {"GLTC", "ADhd", "bufM", "VstP", "iZSn", "SpSt", "WZW2", "WZW5", "lvct", "Mlpg",
               "sert", "F4AU", "LnPh", "EXp5", "EWgE", "00u1", "ch-2", "cltr", "JVST", "SKV3",
               "SI19", "NBsc", "NBcd", "DAB7", "57g7", "k464", "FLVC", "PRVX", "PXLE"}) ||
      IdIn(id, {0xBA7ACD30, 0x13BBF417, 0x4F7ACD21, 0xBBF17425, 0x7176C22A, 0x712BBCD3, 0x18BC3416,
                0xDDA124BB, 0x54524901, 0x50533101, 0x50533201, 0x50533301, 0x50533401, 0x50533501,
                0x50533601}) ||
      ContainsAnyNoCase(mVendor, {u"Tone2", u"CreamWare", u"Korg", u"Native Instruments",
                                  u"Basement Arts", u"EWQL", u"IK Multimedia"}) ||
      mName.Contains(TString(u"EWQL"));
  // This list is tested before the one for no static buffers. A plug-in that matches both gets
  // static buffers, and one that matches neither keeps the setting it had.
  if (staticBuffers) {
    SetNeedsStaticProcessingBuffer(true);
    LogVst(u"Forced static processing buffers (%s Samples) for plug '%s'",
           IntToString(kStaticProcessingBlockSize), mDisplayName);
  } else if (FourCharactersIn(id, {"VCP ", "VCPS"}) ||
             mVendor.ContainsNoCase(TString(u"Universal Audio")) ||
             mName.StartsWithNoCase(TString(u"XTC"))) {
    SetNeedsStaticProcessingBuffer(false);
    LogVst(u"Forced NO static processing buffers for plug '%s'", mDisplayName);
  }
  if (mVendor.ContainsNoCase(TString(u"Devine Machine")) ||
      StartsWithAnyNoCase(mName,
                          {u"Reaktor", u"Maschine", u"Melodyne", u"Chainer", u"Giga Teleport"}) ||
      mName.EndsWithNoCase(TString(u" (z)")) ||
      FourCharactersIn(id, {"JCLE", "gyBh", "LSRF", "TpIt", "TBCG", "VOXI", "sert", "JVST", "SKV3",
                            "SI19", "NBsc", "NBcd", "DAB7", "57g7", "k464", "FLVC", "mdaT"})) {
    LogVst(u"Disabled auto suspending for plugin '%s'", mDisplayName);
    SetAutoSuspendingEnabled(false);
  }
  if (FourCharactersIn(
          id, {"rsfz", "SWPT", "SWP8", "MU10", "RBL3", "312c", "NBa3", "sert", "63m9", "64eo",
               "1q16", "JVST", "SKV3", "SI19", "NBsc", "NBcd", "DAB7", "57g7", "k464", "FLVC"})) {
    LogVst(u"Disabled multi processor support for plug '%s'", mDisplayName);
    SetSupportsMultiProcessors(false);
  }
  // A version of 0 or less does not count as a SynthEdit plug-in. Versions from 111000 on keep
  // multi processor support unless another rule has switched it off.
  if (mSynthEditVersion > 0 && mSynthEditVersion < 111000) {
    LogVst(u"Disabled multi processor support for SynthEdit plug '%s'", mDisplayName);
    SetSupportsMultiProcessors(false);
  }
  mValueTextConversion = false;
  char serialize[kTextBytes] = "canSerializeParameters";
  char probe[kVendorSpecificBytes] = {};
  // The vendor calls are tried only after the plug-in said that it knows them. In these calls the
  // index argument carries the inner opcode and the value argument the parameter, here parameter
  // 0.
  if (Dispatch(vst::kEffCanDo, 0, 0, serialize) != 0 &&
      Dispatch(vst::kEffVendorSpecific, vst::kEffGetParamDisplay, 0, probe) != 0 &&
      Dispatch(vst::kEffVendorSpecific, vst::kEffString2Parameter, 0, probe) != 0) {
    LogVst(u"Plugin supports extended string<>parameter conversions");
    mValueTextConversion = true;
  }
}

// Asks the shell for its next plug-in until it answers 0. A fault ends the loop too, since
// Dispatch then returns 0.
void TVstPlug::CollectShellPluginIds() {
  char name[kTextBytes] = {};
  for (;;) {
    const vst::TIntPtr id = Dispatch(vst::kEffShellGetNextPlugin, 0, 0, name);
    if (id == 0) {
      break;
    }
    if (name[0] != 0) {
      const TString text = IntToString(int(id));
      // An id that the shell lists twice is kept once. An entry without a name is passed over, but
      // the loop goes on after it.
      if (!mShellPluginIds.Contains(text)) {
        mShellPluginIds.Append(text);
      }
    }
  }
}

// ---- the plain rows

bool TVstPlug::HasEditor() const { return mpEffect && (mpEffect->mFlags & vst::kFlagHasEditor); }

bool TVstPlug::UsesChunks() const {
  return mpEffect && (mpEffect->mFlags & vst::kFlagProgramChunks);
}

int TVstPlug::NumParameters() const { return mpEffect ? mpEffect->mNumParams : 0; }

int TVstPlug::NumPrograms() const { return mpEffect ? mpEffect->mNumPrograms : 0; }

// The index is checked against the record's count as it stands now, because the plug-in would use
// it unchecked. An index out of range, a missing function and a fault all give 0.
float TVstPlug::GetParameterValue(int index) const {
  vst::TEffect* pEffect = mpEffect;
  if (!pEffect || !pEffect->mGetParameter || index < 0 || index >= pEffect->mNumParams) {
    return 0.0f;
  }
  float value = 0.0f;
  if (!CallPlugin([&] { value = pEffect->mGetParameter(pEffect, index); })) {
    OnGuardedCallFault(TVstGuardedCall::kGetParameterValue);
    return 0.0f;
  }
  return value;
}

void TVstPlug::SetParameterValue(int index, float value) {
  vst::TEffect* pEffect = mpEffect;
  if (!pEffect || !pEffect->mSetParameter || index < 0 || index >= pEffect->mNumParams) {
    return;
  }
  if (!CallPlugin([&] { pEffect->mSetParameter(pEffect, index, value); })) {
    OnGuardedCallFault(TVstGuardedCall::kSetParameterValue);
  }
}

// For an index out of range the result is an untouched record. A parameter without a name gets one
// made from its index, such as "Parameter: 7", so that it can still be picked in a list.
TAudioPluginParameterInfo TVstPlug::ParameterName(int index) const {
  TAudioPluginParameterInfo info;
  if (index < 0 || index >= NumParameters()) {
    return info;
  }
  char name[kTextBytes] = {};
  Dispatch(vst::kEffGetParamName, index, 0, name);
  info.mName = CleanText(name);
  if (info.mName.IsEmpty()) {
    info.mName = TString(u"Parameter: ") + IntToString(index);
  }
  char label[kTextBytes] = {};
  Dispatch(vst::kEffGetParamLabel, index, 0, label);
  info.mUnitLabel = CleanText(label);
  if (info.mUnitLabel.EqualsNoCase(u"unknown")) {
    info.mUnitLabel.Clear();
  }
  const float value = CachedParameterValue(index);
  // The value is brought into the range from 0 to 1 that users of the record expect; a value that
  // is not a number becomes 0.
  info.mValue = std::isnan(value) ? 0.0f : std::min(1.0f, std::max(0.0f, value));
  return info;
}

TString TVstPlug::ParameterDisplay(int index) const {
  if (index < 0 || index >= NumParameters()) {
    return TString();
  }
  char text[kTextBytes] = {};
  Dispatch(vst::kEffGetParamDisplay, index, 0, text);
  const TString display = CleanText(text);
  return display.IsEmpty() ? FloatToString(CachedParameterValue(index), TString(u"%.6f")) : display;
}

// ---- texts of values

TString TVstPlug::ParameterValueToText(int index, float value) const {
  if (index < 0 || index >= NumParameters()) {
    return TString();
  }
  char text[kVendorSpecificBytes] = {};
  // The value to convert travels in the float argument, so the parameter itself is not changed. An
  // answer other than 1 means that nothing was converted.
  if (Dispatch(vst::kEffVendorSpecific, vst::kEffGetParamDisplay, index, text, value) != 1) {
    return TString();
  }
  return TextOf(text);
}

// The one buffer serves both ways: it carries our text in and the plug-in's number, again as text,
// out. `value` is left alone when the result is false.
bool TVstPlug::TextToParameterValue(int index, const TString& text, float& value) const {
  if (index < 0 || index >= NumParameters()) {
    return false;
  }
  char buffer[kVendorSpecificBytes] = {};
  CopyText(buffer, text);
  if (Dispatch(vst::kEffVendorSpecific, vst::kEffString2Parameter, index, buffer) != 1) {
    return false;
  }
  // The plug-in wrote its value as text over ours.
  const float parsed = StringToFloatOrZero(TextOf(buffer));
  // Needs its own test for a value that is not a number, because comparisons with it are false and
  // clamp would pass it on. A parsed 1.7 becomes 1 and -0.2 becomes 0.
  value = std::isnan(parsed) ? 0.0f : std::clamp(parsed, 0.0f, 1.0f);
  return true;
}

bool TVstPlug::SetParameterFromText(int index, const TString& text) {
  float value = 0.0f;
  if (TextToParameterValue(index, text, value)) {
    SetParameterAndNotify(index, value);
  }
  return false;
}

// ---- programs

TVstPlug::TProgramSwitchGuard::TProgramSwitchGuard(TVstPlug& plug, const TString& path)
    : mPlug(plug),
      mPath(path.IsEmpty() ? CreateTempFile(TDirectory::Temp(), TString(u".fxp")) : path),
      mProgram(plug.CurrentProgram()) {
  if (mPath.IsEmpty()) {
    return;
  }
  // The current program is written to a file because switching programs may lose edits that were
  // not stored. If saving fails, the guard still works but can bring back the program's number
  // only.
  try {
    mPlug.SaveProgram(mPath);
    mSaved = true;
  } catch (const TReadableException& exception) {
    LogVst(u"Failed to save the current program: %s", exception.Message());
  }
}

// Runs on each way out of the scope. Failures are caught and logged here, since an exception that
// left a destructor would end the process.
TVstPlug::TProgramSwitchGuard::~TProgramSwitchGuard() {
  if (mPlug.CurrentProgram() != mProgram) {
    // The switch comes before the load: the file's content has to land in the original program and
    // not in the one that was looked at.
    mPlug.ChangeProgram(mProgram, false);
    if (mSaved) {
      try {
        mPlug.LoadProgram(mPath);
      } catch (const TReadableException& exception) {
        LogVst(u"Failed to restore the current program: %s", exception.Message());
      }
    }
  }
  // The file is deleted whether or not it was used or completely written. That holds for a path
  // given by the caller too, so it must not name a file that is to be kept.
  if (!mPath.IsEmpty()) {
    TFile file(mPath);
    if (file.Exists()) {
      file.Delete();
    }
  }
}

// Tries the cheap ways first: the plug-in's answer by index, then the name of the current program.
// Only if both fail does it switch programs for a moment to read the name.
TString TVstPlug::ProgramName(int index) const {
  if (index < 0 || index >= NumPrograms()) {
    return TString();
  }
  char name[kTextBytes] = {};
  if (Dispatch(vst::kEffGetProgramNameIndexed, index, 0, name) != 0) {
    return CleanText(name);
  }
  if (index == CurrentProgram()) {
    return CurrentProgramName();
  }
  // Looking changes nothing the user sees: the guard puts it back.
  TProgramSwitchGuard guard(const_cast<TVstPlug&>(*this));
  // The name is read into the return value before the guard's destructor switches back, so it
  // belongs to `index` and not to the restored program.
  Dispatch(vst::kEffSetProgram, 0, index);
  return CurrentProgramName();
}

TString TVstPlug::CurrentProgramName() const {
  char name[kTextBytes] = {};
  Dispatch(vst::kEffGetProgramName, 0, 0, name);
  return CleanText(name);
}

void TVstPlug::SetCurrentProgramName(const TString& name) {
  char text[kTextBytes] = {};
  CopyText(text, name);
  Dispatch(vst::kEffSetProgramName, 0, 0, text);
}

int TVstPlug::CurrentProgram() const { return int(Dispatch(vst::kEffGetProgram)); }

// A program change replaces the parameter values, so the cache is read again, except for the one
// id that is left out here.
void TVstPlug::SetProgram(int index) {
  if (index < 0 || index >= NumPrograms()) {
    return;
  }
  Dispatch(vst::kEffSetProgram, 0, index);
  if (!mpEffect || !FourCharactersIn(mpEffect->mUniqueId, {"2900"})) {
    RefreshParameterCache();
  }
}

// For this id the calling thread sleeps for ten seconds before the change is announced, so the
// thread it is called from matters.
void TVstPlug::BeginSetProgram() {
  if (mpEffect && FourCharactersIn(mpEffect->mUniqueId, {"sQid"})) {
    sSleep.load()(kSlowProgramChangePauseMs);
  }
  Dispatch(vst::kEffBeginSetProgram);
}

void TVstPlug::EndSetProgram() { Dispatch(vst::kEffEndSetProgram); }

// ---- state chunks

TByteArray TVstPlug::ChunkOf(TVstChunk which) const {
  // The plug-in may print and scan numbers: with this thread's numbers
  // only, so that the host's other threads keep their formats.
  TScopedCLocale cLocale;
  void* pData = nullptr;
  // The plug-in writes the address of its own memory into pData and returns the size. That memory
  // is not ours to free. Null or a size of 0 gives an empty array without a message, as there is
  // simply no state.
  const vst::TIntPtr size = Dispatch(vst::kEffGetChunk, int32_t(which), 0, &pData);
  TByteArray chunk;
  if (!pData || size == 0) {
    return chunk;
  }
  // The answer is the plug-in's word only: a size no state may have, or
  // one its memory ends before, is refused rather than read.
  // Copied at once: the plug-in's memory holds only until its next call.
  if (size < 0 || size > TAudioPlugin::kMaxChunkBytes ||
      !CopyPluginMemory(pData, int(size), chunk)) {
    // A failed copy leaves the array at full size with partial content. It is emptied so that the
    // caller cannot take it for a state and store it.
    chunk.Empty();
    const TString refusal = TString::Format(
        TString(u"The plugin '%s' handed over a state that does not fit its own size (%s bytes). "
                u"The state was not taken."),
        mDisplayName, DoubleToString(double(size), TString(u"%.0f")));
    LogVst(refusal);
    ShowMessage(refusal, kWarningMessage);
  }
  return chunk;
}

// The size travels as the value argument and the bytes as the pointer. Dispatch takes a writable
// pointer for all opcodes, hence the cast.
void TVstPlug::SetChunkOf(TVstChunk which, const void* data, int size) {
  TScopedCLocale cLocale;
  Dispatch(vst::kEffSetChunk, int32_t(which), size, const_cast<void*>(data));
}

TByteArray TVstPlug::GetChunk() { return ChunkOf(TVstChunk::kBank); }

// Sets the whole bank. A new bank brings new parameter values, so the cache is read again
// afterwards.
void TVstPlug::SetChunk(const void* data, int size) {
  if (!mpEffect || size < 0) {
    return;
  }
  SetChunkOf(TVstChunk::kBank, data, size);
  RefreshParameterCache();
  // For these ids the current program is selected once more after the bank was set.
  if (FourCharactersIn(mpEffect->mUniqueId, {"6563", "HJKL"})) {
    ChangeProgram(CurrentProgram(), true);
  }
}

// ---- information

TString VstPlugInfoText(const TVstPlugInfo& info) {
  auto yesNo = [](bool yes) { return TString(yes ? u"YES" : u"NO"); };
  // 512 samples at 48000 Hz give 512 / 48 = 10.6666667 ms. Without a sample rate the time is shown
  // as 0 instead of dividing by zero.
  const double milliseconds =
      info.mSampleRate > 0 ? double(info.mLatency) / (double(info.mSampleRate) * 0.001) : 0.0;
  TString text;
  text += TString::Format(TString(u"Name: '%s'\n"), info.mDisplayName);
  text += TString::Format(TString(u"Vendor: '%s'\n"), info.mVendor);
  text += TString::Format(TString(u"Unique ID: '%s'\n"), IntToString(info.mUniqueId));
  text += TString::Format(TString(u"Loaded from: '%s'\n"), info.mPath);
  text += TString::Format(TString(u"Number of Parameters: %s\n"), IntToString(info.mNumParameters));
  text += TString::Format(TString(u"Number of Audio Inputs: %s Outputs: %s\n"),
                          IntToString(info.mNumInputs), IntToString(info.mNumOutputs));
  text += TString::Format(TString(u"Latency: %s Samples (%s ms)\n"), IntToString(info.mLatency),
                          DoubleToString(milliseconds, TString(u"%.9g")));
  text += TString::Format(TString(u"IsSynth: '%s', Receives MIDI: '%s'\n"), yesNo(info.mIsSynth),
                          yesNo(info.mReceivesMidi));
  text +=
      TString::Format(TString(u"Can AutoSuspend: '%s', Static Buffers: '%s', Supports MP: '%s'\n"),
                      yesNo(info.mAutoSuspending),
                      info.mBridged ? TString(u"YES (bridged)") : yesNo(info.mStaticBuffers),
                      yesNo(info.mMultiProcessors));
  text += TString::Format(TString(u"IsBridged: '%s'"), yesNo(info.mBridged));
  return text;
}

TString TVstPlug::InfoText() const {
  TVstPlugInfo info;
  info.mDisplayName = mDisplayName;
  info.mVendor = mVendor;
  info.mPath = LocalFilePath();
  info.mUniqueId = mpEffect ? mpEffect->mUniqueId : 0;
  info.mNumParameters = NumParameters();
  info.mNumInputs = mpEffect ? mpEffect->mNumInputs : 0;
  info.mNumOutputs = mpEffect ? mpEffect->mNumOutputs : 0;
  info.mLatency = mpEffect ? mpEffect->mInitialDelay : 0;
  info.mSampleRate = SampleRate();
  info.mIsSynth = IsSynth();
  info.mReceivesMidi = ReceivesMidi();
  info.mAutoSuspending = AutoSuspendingEnabled();
  info.mStaticBuffers = NeedsStaticProcessingBuffer();
  info.mMultiProcessors = SupportsMultiProcessors();
  info.mBridged = IsBridged();
  return VstPlugInfoText(info);
}

// The folder that holds the plug-in's file: "/opt/vst/x.so" gives "/opt/vst".
TDirectory TVstPlug::PresetFolder() const {
  const TString& path = LocalFilePath();
  const int slash = path.IsEmpty() ? -1 : path.FindChar(u'/', path.Length() - 1, true);
  return TDirectory(slash > 0 ? path.SubString(0, slash) : path);
}

// ---- buses

namespace {

// The speakers a proposed arrangement names.
void SetSpeaker(vst::TSpeakerProperties& speaker, int32_t type) {
  speaker = {};
  speaker.mType = type;
  const char* name = "Out";
  if (type == vst::kSpeakerLeft) {
    speaker.mAzimuth = float(-M_PI);
    speaker.mElevation = float(-M_PI / 2);
    name = "Left";
  } else if (type == vst::kSpeakerRight) {
    speaker.mAzimuth = float(M_PI);
    speaker.mElevation = float(M_PI / 2);
    name = "Right";
  }
  // The record was cleared above and the copy stops one byte short, so the name ends with a zero
  // even if it fills the field.
  std::strncpy(speaker.mName, name, sizeof(speaker.mName) - 1);
}

// An arrangement with room for max(n, 8) speakers.
struct TArrangementBuffer {
  // The arrangement record has room for eight speakers. Ten channels add two speaker records
  // behind it, while two channels add none. The bytes start at zero, so fields that are not filled
  // in read as 0.
  explicit TArrangementBuffer(int channels)
      : mBytes(sizeof(vst::TSpeakerArrangement) +
                   size_t(std::max(channels - 8, 0)) * sizeof(vst::TSpeakerProperties),
               0) {}
  vst::TSpeakerArrangement* Get() {
    return reinterpret_cast<vst::TSpeakerArrangement*>(mBytes.data());
  }
  std::vector<uint8_t> mBytes;
};

// Mono for one output, else stereo over `channels` with left speakers at
// even channels and right ones at odd channels.
void FillArrangement(vst::TSpeakerArrangement& arrangement, int outputs, int channels) {
  // The buffer behind the arrangement has to hold at least `channels` speakers, which is up to the
  // caller: nothing is checked here.
  if (outputs == 1) {
    arrangement.mType = vst::kSpeakerArrangementMono;
    arrangement.mNumChannels = 1;
    SetSpeaker(arrangement.mSpeakers[0], vst::kSpeakerMono);
    return;
  }
  arrangement.mType = vst::kSpeakerArrangementStereo;
  arrangement.mNumChannels = channels;
  // The record holds more speakers than it declares.
  vst::TSpeakerProperties* speakers = arrangement.mSpeakers;
  for (int channel = 0; channel < channels; ++channel) {
    SetSpeaker(speakers[channel], channel % 2 == 0 ? vst::kSpeakerLeft : vst::kSpeakerRight);
  }
}

// Works on a copy, because CleanText writes a closing zero into its buffer. A label that fills the
// whole field loses its last character.
TString PinLabel(const vst::TPinProperties& pin) {
  char label[sizeof(pin.mLabel)] = {};
  std::memcpy(label, pin.mLabel, sizeof(pin.mLabel) - 1);
  return CleanText(label);
}

}  // namespace

// Tells the plug-in which speaker layout the host would like, before its pins are read. The answer
// is not used: ReadBuses asks what the plug-in really offers.
void TVstPlug::ProposeSpeakerArrangement() {
  const int outputs = mpEffect->mNumOutputs;
  TArrangementBuffer output(outputs);
  // An instrument offers every output and takes no input; an effect one
  // pair (or its one channel) both ways.
  FillArrangement(*output.Get(), outputs, IsSynth() ? outputs : 2);
  if (IsSynth()) {
    TArrangementBuffer input(0);
    input.Get()->mType = vst::kSpeakerArrangementEmpty;
    // By the VST convention the input arrangement travels as a number in the value argument and
    // the output arrangement as the pointer.
    Dispatch(vst::kEffSetSpeakerArrangement, 0, vst::TIntPtr(input.Get()), output.Get());
  } else {
    Dispatch(vst::kEffSetSpeakerArrangement, 0, vst::TIntPtr(output.Get()), output.Get());
  }
}

// Groups the channels into buses of one or two. Without pin information they are paired in order:
// five channels give {0, 1}, {2, 3} and {4}. Buses formed this way have no name.
TList<TVstPlug::TVstBusInfo> TVstPlug::ReadBuses(bool inputs) {
  TList<TVstBusInfo> buses;
  const int count = inputs ? mpEffect->mNumInputs : mpEffect->mNumOutputs;
  const int32_t opcode = inputs ? vst::kEffGetInputProperties : vst::kEffGetOutputProperties;
  // Plug-ins with enforced stereo routing are not asked, so their channels take the pairing branch
  // below.
  const bool askPins = !EnforcesStereoBusRouting() && mVersionClass > 0;
  for (int channel = 0; channel < count;) {
    TVstBusInfo bus;
    vst::TPinProperties pin = {};
    if (askPins && Dispatch(opcode, channel, 0, &pin) != 0) {
      bus.mActive = (pin.mFlags & vst::kPinIsActive) != 0;
      bus.mName = PinLabel(pin);
      bus.mChannels.Append(channel);
      // A pin counts as stereo by its own flag or, where it states a speaker arrangement, by a
      // type within the range of the stereo-based ones.
      const bool stereo = (pin.mFlags & vst::kPinIsStereo) ||
                          ((pin.mFlags & vst::kPinUseSpeaker) && pin.mArrangementType >= 1 &&
                           pin.mArrangementType <= vst::kSpeakerArrangementLastStereoBased);
      if (channel + 1 < count && stereo) {
        vst::TPinProperties second = {};
        // The second channel joins the bus even if its pin does not answer; it then just adds
        // nothing to the name. Two different labels are joined, so "L" and "R" become "L/R", while
        // equal labels are shown once.
        if (Dispatch(opcode, channel + 1, 0, &second) != 0) {
          const TString label = PinLabel(second);
          if (label != bus.mName) {
            bus.mName = bus.mName + u"/" + label;
          }
        }
        bus.mChannels.Append(channel + 1);
        // Steps over the partner here and over the channel itself below, so a pair moves the loop
        // on by two and no channel lands in two buses.
        ++channel;
      }
      ++channel;
    } else {
      bus.mChannels.Append(channel);
      if (channel + 1 < count) {
        bus.mChannels.Append(channel + 1);
        ++channel;
      }
      ++channel;
    }
    buses.Append(bus);
  }
  return buses;
}

// Compares the channel layout only. A change of names or of the active state alone does not count
// as a change of the bus setup.
bool TVstPlug::SameChannels(const TList<TVstBusInfo>& a, const TList<TVstBusInfo>& b) {
  if (a.Count() != b.Count()) {
    return false;
  }
  for (int bus = 0; bus < int(a.Count()); ++bus) {
    if (!(a[bus].mChannels == b[bus].mChannels)) {
      return false;
    }
  }
  return true;
}

// The first call stores the buses without telling anybody. Later calls compare and notify
// observers before and after the change, so that they see the old setup in the first notification
// and the new one in the second.
void TVstPlug::UpdateBuses(bool initial) {
  if (!mpEffect) {
    return;
  }
  if (initial && mVersionClass > 0) {
    ProposeSpeakerArrangement();
  }
  TList<TVstBusInfo> inputs = ReadBuses(true);
  TList<TVstBusInfo> outputs = ReadBuses(false);
  if (initial) {
    mInputBuses = inputs;
    mOutputBuses = outputs;
    return;
  }
  if (SameChannels(inputs, mInputBuses) && SameChannels(outputs, mOutputBuses)) {
    return;
  }
  LogVst(u"Plugin '%s' requested bus setup changes...", mDisplayName);
  BusSetupChangedObservable().NotifyBeforeChange();
  // Buses are added and removed at the end of the lists. A bus that remains keeps its index and
  // its active state, on which existing connections rely; its name is taken from the new reading.
  for (auto [pStored, pNew] :
       {std::pair{&mInputBuses, &inputs}, std::pair{&mOutputBuses, &outputs}}) {
    while (pStored->Count() < pNew->Count()) {
      pStored->Append((*pNew)[int(pStored->Count())]);
    }
    while (pStored->Count() > pNew->Count()) {
      pStored->RemoveAt(int(pStored->Count()) - 1);
    }
    for (int bus = 0; bus < int(pStored->Count()); ++bus) {
      (*pStored)[bus].mName = (*pNew)[bus].mName;
    }
  }
  BusSetupChangedObservable().NotifyAfterChange();
}

TString TVstPlug::InputName(int bus) const {
  return bus >= 0 && bus < int(mInputBuses.Count()) ? mInputBuses[bus].mName : TString();
}

int TVstPlug::InputChannelCount(int bus) const {
  return bus >= 0 && bus < int(mInputBuses.Count()) ? int(mInputBuses[bus].mChannels.Count()) : 0;
}

TString TVstPlug::OutputName(int bus) const {
  return bus >= 0 && bus < int(mOutputBuses.Count()) ? mOutputBuses[bus].mName : TString();
}

int TVstPlug::OutputChannelCount(int bus) const {
  return bus >= 0 && bus < int(mOutputBuses.Count()) ? int(mOutputBuses[bus].mChannels.Count()) : 0;
}

// Remembers the state for the bus and, for plug-ins below version class 5, tells the plug-in about
// each of its channels. The index is checked here for both directions.
void TVstPlug::ConnectBus(TList<TVstBusInfo>& buses, int bus, bool on, int32_t opcode) {
  if (bus < 0 || bus >= int(buses.Count())) {
    return;
  }
  buses[bus].mActive = on;
  if (mVersionClass < 5) {
    for (int channel : buses[bus].mChannels) {
      Dispatch(opcode, channel, on ? 1 : 0);
    }
  }
}

void TVstPlug::ConnectInput(int bus, bool on) {
  ConnectBus(mInputBuses, bus, on, vst::kEffConnectInput);
}

void TVstPlug::ConnectOutput(int bus, bool on) {
  ConnectBus(mOutputBuses, bus, on, vst::kEffConnectOutput);
}

// ---- processing

void TVstPlug::SetMainsActive(bool on) { Dispatch(vst::kEffMainsChanged, 0, on ? 1 : 0); }

void TVstPlug::SetSampleRate(int rate) {
  Dispatch(vst::kEffSetSampleRate, 0, 0, nullptr, float(rate));
}

void TVstPlug::SetBlockSize(int frames) { Dispatch(vst::kEffSetBlockSize, 0, frames); }

void TVstPlug::StartProcess() { Dispatch(vst::kEffStartProcess); }

void TVstPlug::StopProcess() { Dispatch(vst::kEffStopProcess); }

// Switches the plug-in's mains to the opposite state and back. An active plug-in goes off and on,
// an inactive one on and off, and both end as they began. The state is read once, before the first
// switch.
void TVstPlug::Reset() {
  const bool active = IsActive();
  SetMainsActive(!active);
  SetMainsActive(active);
}

// A negative delay in the plug-in's record counts as none, so callers can add latencies up without
// a check.
int TVstPlug::Latency() const { return mpEffect ? std::max(mpEffect->mInitialDelay, 0) : 0; }

bool TVstPlug::NoSoundInStop() const {
  return !IsSynth() && mpEffect && (mpEffect->mFlags & vst::kFlagNoSoundInStop);
}

bool TVstPlug::CanReplaceUnlessSynth() const {
  return !IsSynth() && mpEffect && (mpEffect->mFlags & vst::kFlagCanReplacing);
}

bool TVstPlug::WantsIdle() const { return mpEffect && mVersionClass < 5 && mNeedsIdle; }

// The plug-in is called again as long as it answers 1. Another answer, or a fault, which Dispatch
// turns into 0, ends the idle calls until mNeedsIdle is set again.
void TVstPlug::Idle() {
  if (mNeedsIdle && mVersionClass < 5) {
    mNeedsIdle = Dispatch(vst::kEffIdle) == 1;
  }
}

void TVstPlug::PrepareProcess() {
  // Marks the thread of this block. TimeInfoForPlugin compares against it to decide whether it may
  // use the records that this thread writes.
  mBlockThread.store(uint64_t(pthread_self()), std::memory_order_relaxed);
  // The time is worked out per block only once the plug-in has asked for it; TimeInfoForPlugin
  // sets this flag.
  if (mTimeInfoRequested.load(std::memory_order_relaxed)) {
    UpdateTimeInfo();
  }
}

// Calls the plug-in's process function for one block. If that call faults, the outputs are cleared
// and the fault is passed on; a plug-in without a process function leaves the outputs as they
// were.
void TVstPlug::Process(const float* const* inputs, float* const* outputs, int frames) {
  vst::TEffect* pEffect = mpEffect;
  if (!pEffect) {
    return;
  }
  const vst::TProcessProc process =
      (pEffect->mFlags & vst::kFlagCanReplacing) ? pEffect->mProcessReplacing : pEffect->mProcess;
  if (process) {
    float** pInputs = const_cast<float**>(inputs);
    float** pOutputs = const_cast<float**>(outputs);
    if (!CallPlugin([&] { process(pEffect, pInputs, pOutputs, frames); })) {
      // What a crashed call left half-written is no sound. The caller's
      // channels are those of our buses, whatever the record says now.
      ClearOutputs(outputs, frames);
      OnGuardedCallFault(TVstGuardedCall::kProcess);
    }
  }
  // Handled after the call, when the plug-in has had a block to take up the program change that
  // SendPendingMidi handed over. Clearing the flag first keeps it to one check for each time it
  // was set.
  if (mProgramChangeSent) {
    mProgramChangeSent = false;
    CheckProgramChanged();
  }
}

// ---- MIDI

int TVstPlug::MakeRoomForEarlierEvent(int frameOffset) {
  // After every event not later than it: equal offsets keep queue order.
  int at = mPendingCount;
  // With 0, 64, 64, 128 queued, a new event at 64 stops at index 3: behind the equal ones and in
  // front of 128, which moves to index 4.
  while (at > 0 && mPendingMidi[at - 1].mDeltaFrames > frameOffset) {
    --at;
  }
  // Copies from the back because source and target overlap. It needs one free slot behind the last
  // event, which QueueMidiEvent has checked before calling.
  std::copy_backward(mPendingMidi + at, mPendingMidi + mPendingCount,
                     mPendingMidi + mPendingCount + 1);
  return at;
}

// Keeps the queue sorted by offset, which SendPendingMidi relies on when it stops at the first
// event that is not due.
void TVstPlug::QueueMidiEvent(int status, int data1, int data2, int frameOffset,
                              bool fromSequencer) {
  // A full queue drops the new event instead of growing, so no memory is allocated here.
  // mpEventBlock has pointers for kMidiSlotCount events, so the queue cannot outgrow the list
  // either.
  if (!ReceivesMidi() || mPendingCount == kMidiSlotCount) {
    return;
  }
  // Events mostly arrive in order and go to the end.
  int at = mPendingCount;
  if (at > 0 && mPendingMidi[at - 1].mDeltaFrames > frameOffset) {
    at = MakeRoomForEarlierEvent(frameOffset);
  }
  ++mPendingCount;
  vst::TMidiEvent& event = mPendingMidi[at];
  event = {};
  event.mType = vst::kMidiEventType;
  event.mByteSize = sizeof(vst::TMidiEvent);
  event.mDeltaFrames = frameOffset;
  // Marks events that were played live, so that the plug-in can tell them from those of the
  // sequencer.
  event.mFlags = fromSequencer ? 0 : vst::kMidiEventIsRealtime;
  event.mMidiData[0] = char(status);
  event.mMidiData[1] = char(data1);
  event.mMidiData[2] = char(data2);
}

// Hands over the events whose offset lies within the next `frames` frames and keeps the rest. The
// list holds pointers into mPendingMidi, not copies of the events.
void TVstPlug::SendPendingMidi(int frames) {
  if (mPendingCount == 0) {
    return;
  }
  vst::TEvents* pList = reinterpret_cast<vst::TEvents*>(mpEventBlock.get());
  int due = 0;
  for (; due < mPendingCount && mPendingMidi[due].mDeltaFrames < frames; ++due) {
    // The upper half of the status byte is the message type and the lower half the channel: 0xC3
    // is a program change on the fourth channel. Process looks at the flag after the block.
    if ((uint8_t(mPendingMidi[due].mMidiData[0]) & 0xF0) == 0xC0) {
      mProgramChangeSent = true;
    }
    pList->mEvents[due] = reinterpret_cast<vst::TEvent*>(&mPendingMidi[due]);
  }
  pList->mNumEvents = due;
  pList->mReserved = 0;
  Dispatch(vst::kEffProcessEvents, 0, 0, pList);
  // The later events move to the front, due that much sooner.
  const int left = mPendingCount - due;
  for (int i = 0; i < left; ++i) {
    mPendingMidi[i] = mPendingMidi[due + i];
    // With blocks of 512 frames an event at 600 stays queued and becomes 88, its place in the next
    // block. Offsets stay at 0 or above, because events below `frames` were sent.
    mPendingMidi[i].mDeltaFrames -= frames;
  }
  mPendingCount = left;
}

void TVstPlug::ClearPendingMidi() { mPendingCount = 0; }

// ---- the editor's calls

vst::TIntPtr TVstPlug::EditOpen(void* parentWindow) {
  constexpr vst::TIntPtr kLinearKnobs = 2;
  Dispatch(vst::kEffEditOpen, 0, 0, parentWindow);
  return Dispatch(vst::kEffSetEditKnobMode, 0, kLinearKnobs);
}

// Makes the guarded call itself, since Dispatch would hide a crash behind its 0. False tells the
// caller that the editor crashed. The fault is logged, but the pending fatal error message is left
// for a later fault.
bool TVstPlug::EditIdle() {
  vst::TEffect* pEffect = mpEffect;
  if (!pEffect || !pEffect->mDispatcher) {
    return true;
  }
  if (CallPlugin([&] { pEffect->mDispatcher(pEffect, vst::kEffEditIdle, 0, 0, nullptr, 0.0f); })) {
    return true;
  }
  TellFaultHandler(TVstGuardedCall::kDispatch);
  LogFault(TVstGuardedCall::kDispatch);
  return false;
}

// The wheel call has no opcode of its own: two four-character codes identify it inside the
// vendor-specific opcode, and the distance travels in the float argument.
void TVstPlug::EditMouseWheel(float delta) {
  Dispatch(vst::kEffVendorSpecific, vst::FourCharacters('s', 't', 'C', 'A'),
           vst::FourCharacters('W', 'h', 'e', 'e'), nullptr, delta);
}

// ---- the time the plug-in reads

void TVstPlug::UpdateTimeInfo() {
  // Translates the host's time of this block into the plug-in's record and publishes it for other
  // threads. It runs on the block's thread, which is the one that may write mPendingTimeInfo.
  const TAudioTimeInfo& block = TimeInfo();
  // Without valid time from the host the last record stays in force, so the plug-in does not see
  // its position jump to zero.
  if (block.mFlags == 0) {
    return;
  }
  vst::TTimeInfo info = {};
  info.mSamplePos = block.mSamplePosition;
  info.mSampleRate = double(block.mSampleRate);
  info.mNanoSeconds = double(block.mSystemTime);
  info.mPpqPos = block.mBeatPosition;
  info.mTempo = double(block.mTempo);
  info.mTimeSigNumerator = block.mTimeSignatureNumerator;
  info.mTimeSigDenominator = block.mTimeSignatureDenominator;
  info.mCycleStartPos = block.mLoopStart;
  info.mCycleEndPos = block.mLoopEnd;
  if (block.mTimeSignatureDenominator > 0 && block.mTimeSignatureNumerator > 0) {
    // The length of a bar in quarter notes: 6/8 gives 6 * 4 / 8 = 3. At beat 7.5 the bar started
    // at trunc(2.5) * 3 = 6. The test above keeps a zero in the signature out of both divisions.
    const double bar =
        double(block.mTimeSignatureNumerator) * 4.0 / double(block.mTimeSignatureDenominator);
    info.mBarStartPos = std::trunc(block.mBeatPosition / bar) * bar;
  }
  info.mFlags = vst::kTempoValid | vst::kNanosValid | vst::kAutomationReading |
                vst::kCyclePosValid | vst::kTimeSigValid | vst::kPpqPosValid | vst::kBarsValid;
  if (block.mPlaying) {
    info.mFlags |= vst::kTransportPlaying;
  }
  if (block.mLoopActive) {
    info.mFlags |= vst::kTransportCycleActive;
  }
  // Signals a change when the loop range or one of the flags differs from the previous record. The
  // changed flag itself is left out of the comparison, as it would otherwise count as a difference
  // and raise itself again.
  if (info.mCycleStartPos != mPendingTimeInfo.mCycleStartPos ||
      info.mCycleEndPos != mPendingTimeInfo.mCycleEndPos ||
      (info.mFlags & ~vst::kTransportChanged) !=
          (mPendingTimeInfo.mFlags & ~vst::kTransportChanged)) {
    info.mFlags |= vst::kTransportChanged;
  }
  mPendingTimeInfo = info;
  mPublishedTimeInfo.Publish(info);
}

// The returned pointer stays the wrapper's own, and a later request overwrites what it points to.
// The block's thread gets mTimeInfo; another thread gets a copy of its own.
vst::TTimeInfo* TVstPlug::TimeInfoForPlugin() {
  if (mBlockThread.load(std::memory_order_relaxed) != uint64_t(pthread_self())) {
    // The block's thread may be writing the record meanwhile; the copy
    // lives until this thread asks again, as a plug-in expects.
    thread_local vst::TTimeInfo tCopy;
    // Makes PrepareProcess work out the time from the next block on. Until then this thread reads
    // the record published last, which at the start holds the values of StartTimeInfo.
    mTimeInfoRequested.store(true);
    tCopy = mPublishedTimeInfo.Read();
    return &tCopy;
  }
  // PrepareProcess skipped the work as long as nobody had asked, so the first request on the
  // block's thread does it here. Later requests find the record already made for this block.
  if (!mTimeInfoRequested.exchange(true)) {
    UpdateTimeInfo();
  }
  // The plug-in gets a separate copy, so the changed flag can be cleared in the pending record
  // while the plug-in still reads it as set. Each change is thus handed out once on this thread.
  mTimeInfo = mPendingTimeInfo;
  mPendingTimeInfo.mFlags &= ~vst::kTransportChanged;
  return &mTimeInfo;
}

// Publishes without a lock, so the audio thread never waits for a reader. The sequence number is
// odd while the words are being written: 4 becomes 5, the words follow, then it becomes 6.
void TVstPlug::TPublishedTimeInfo::Publish(const vst::TTimeInfo& info) {
  uint64_t words[kWords] = {};
  std::memcpy(words, &info, sizeof(info));
  // Read and stored in separate steps, which is sound with a single writer only. Two threads
  // publishing at once would spoil the count.
  const uint32_t sequence = mSequence.load(std::memory_order_relaxed);
  mSequence.store(sequence + 1, std::memory_order_relaxed);
  // Keeps the words from becoming visible ahead of the odd number; a reader could otherwise take
  // new words for part of the old record.
  std::atomic_thread_fence(std::memory_order_release);
  for (size_t i = 0; i < kWords; ++i) {
    mWords[i].store(words[i], std::memory_order_relaxed);
  }
  mSequence.store(sequence + 2, std::memory_order_release);
}

// Repeats until it has copied a record that no write touched meanwhile. The words are atomics, so
// a copy that overlaps a write is merely thrown away and is not a data race.
vst::TTimeInfo TVstPlug::TPublishedTimeInfo::Read() const {
  uint64_t words[kWords];
  for (;;) {
    const uint32_t before = mSequence.load(std::memory_order_acquire);
    if ((before & 1) == 0) {
      for (size_t i = 0; i < kWords; ++i) {
        words[i] = mWords[i].load(std::memory_order_relaxed);
      }
      // Keeps the second look at the sequence behind the reads of the words. If the number is
      // still the same even one, no write took place in between and the copy is whole.
      std::atomic_thread_fence(std::memory_order_acquire);
      if (mSequence.load(std::memory_order_relaxed) == before) {
        break;
      }
    }
    std::this_thread::yield();
  }
  vst::TTimeInfo info;
  std::memcpy(&info, words, sizeof(info));
  return info;
}

}  // namespace velmora
