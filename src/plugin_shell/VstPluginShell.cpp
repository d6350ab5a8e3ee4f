#include "plugin_shell/VstPluginShell.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>

#include "audio_io/BufferOperations.h"
#include "foundation/memory/ScopeExit.h"
#include "foundation/product/Product.h"
#include "foundation/system/Log.h"
#include "foundation/system/Messages.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "gui/platform/surface/UiScale.h"
#include "plugin_shell/PluginEntry.h"
#include "plugin_shell/VstEditor.h"

namespace velmora {

namespace {

// The inputs the bit masks follow; any beyond are looked at one by one.
constexpr int32_t kTrackedInputs = 64;

// The host's buffers hold +-1.0; the engine works in the 16-bit range.
constexpr float kToEngineScale = 32768.0f;
constexpr float kFromEngineScale = 1.0f / 32768.0f;

// Writes the text into a host buffer of `bufferBytes` bytes, zero
// included: what does not fit is cut, never inside a UTF-8 sequence.
void CopyHostText(const TString& text, char* destination, int bufferBytes) {
  if (!destination || bufferBytes <= 0) {
    return;
  }
  const int maxChars = bufferBytes - 1;
  TByteArray bytes;
  text.ToMultiByte(bytes, kStringEncodingSystem);
  int count = bytes.Size() < maxChars ? bytes.Size() : maxChars;
  if (count < bytes.Size()) {
    while (count > 0 && (uint8_t(bytes[count]) & 0xC0) == 0x80) {
      --count;
    }
  }
  if (count > 0) {
    std::memcpy(destination, bytes.Data(), size_t(count));
  }
  destination[count] = '\0';
}

// Reads a host text of at most `maxBytes` bytes that may lack its zero.
TString ReadHostText(const char* text, int maxBytes) {
  TString result;
  if (!text) {
    return result;
  }
  const size_t length = strnlen(text, size_t(maxBytes));
  TByteArray bytes(static_cast<int>(length));
  if (length > 0) {
    std::memcpy(bytes.Data(), text, length);
  }
  result.FromMultiByteArray(bytes, kStringEncodingSystem);
  return result;
}

bool IsSameBufferAsAny(const void* buffer, float* const* channels, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    if (channels[i] == buffer) {
      return true;
    }
  }
  return false;
}

// Every pointer is looked at, with no branch per pointer, four at a time
// in two vector registers, the last four overlapping those before: a call
// to the library's compare cost more than the compare, and one pointer a
// step made most of it.
[[gnu::hot]] bool IsSameBufferList(const float* const* marks, float* const* buffers,
                                   int32_t count) {
  using TTwoPointers = uintptr_t __attribute__((vector_size(2 * sizeof(uintptr_t))));
  if (count < 4) {
    uintptr_t differ = 0;
    for (int32_t i = 0; i < count; ++i) {
      differ |= reinterpret_cast<uintptr_t>(marks[i]) ^ reinterpret_cast<uintptr_t>(buffers[i]);
    }
    return differ == 0;
  }
  const auto differAt = [&](int32_t i) {
    TTwoPointers marked[2];
    TTwoPointers given[2];
    std::memcpy(marked, marks + i, sizeof(marked));
    std::memcpy(given, buffers + i, sizeof(given));
    return (marked[0] ^ given[0]) | (marked[1] ^ given[1]);
  };
  TTwoPointers differ = differAt(count - 4);
  for (int32_t i = 0; i < count - 4; i += 4) {
    differ |= differAt(i);
  }
  return (differ[0] | differ[1]) == 0;
}

// Process-wide, so that no engine is handed one generation for two lists;
// 64 bits never wrap back to 0 or to a generation still kept.
std::atomic<uint64_t> gLastListGeneration{0};

uint64_t NextListGeneration() {
  return gLastListGeneration.fetch_add(1, std::memory_order_relaxed) + 1;
}

// A change done in the GUI role: the user's. Other threads must not read
// what the GUI role rebuilds; their changes reach the GUI role later.
bool IsAfterChangeInGuiRole(TNotificationKind kind) {
  if (kind != kNotifyAfterChange) {
    return false;
  }
  TThreadManager* manager = TThreadManager::Instance();
  return manager && manager->IsCurrentThread(kThreadRoleGui);
}

// The effect record's functions: the instance is selected, and nothing
// thrown reaches the host.
template <void (TVstPluginShell::*Render)(float**, float**, int32_t)>
[[gnu::hot]] void ProcessEntry(vst::TEffect* effect, float** inputs, float** outputs,
                               int32_t frames) {
  TVstPluginShell* shell = TVstPluginShell::FromEffect(effect);
  if (!shell) {
    return;
  }
  try {
    TScopedInstanceTable context(shell->GlobalsTable());
    (shell->*Render)(inputs, outputs, frames);
  } catch (...) {
    TLog::Log("VST Shell", "An audio block failed; it is left silent");
  }
}

void SetParameterEntry(vst::TEffect* effect, int32_t index, float value) {
  TVstPluginShell* shell = TVstPluginShell::FromEffect(effect);
  if (!shell) {
    return;
  }
  try {
    shell->SetParameter(index, value);
  } catch (...) {
    TLog::Log("VST Shell", "setParameter %d failed", index);
  }
}

float GetParameterEntry(vst::TEffect* effect, int32_t index) {
  TVstPluginShell* shell = TVstPluginShell::FromEffect(effect);
  if (!shell) {
    return 0.0f;
  }
  try {
    return shell->GetParameter(index);
  } catch (...) {
    TLog::Log("VST Shell", "getParameter %d failed", index);
    return 0.0f;
  }
}

}  // namespace

// Tells the host, on its GUI thread, that the latency changed.
class TVstPluginShell::TIoChangedCommand : public TCommand {
 public:
  explicit TIoChangedCommand(TVstPluginShell* shell) : mpShell(shell) {}
  void Execute() override {
    if (mpShell->mIsOpen) {
      mpShell->CallHost(vst::kHostIoChanged);
    }
  }

 private:
  TPtr<TVstPluginShell> mpShell;
};

TVstPluginShell::TVstPluginShell(vst::THostCallback host, TDocument* document, TEngine* engine, TGui* gui)
    : TAudioPluginShell(document, engine, gui), mpGlobals(CurrentGlobalsTable()), mpHost(host) {
  mNumPrograms = document->NumPrograms();
  mNumParameters = document->NumParameters();
  mpHostParameters = std::make_unique<THostParameter[]>(size_t(mNumParameters > 0 ? mNumParameters : 0));
  std::memset(&mInputArrangement, 0, sizeof(mInputArrangement));
  std::memset(&mOutputArrangement, 0, sizeof(mOutputArrangement));

  mEffect.mpObject = this;
  mEffect.mVersion = kVendorVersion;
  mEffect.mDispatcher = VstDispatcherEntry;
  mEffect.mProcess = ProcessEntry<&TVstPluginShell::ProcessAccumulating>;
  mEffect.mProcessReplacing = ProcessEntry<&TVstPluginShell::ProcessReplacing>;
  mEffect.mSetParameter = SetParameterEntry;
  mEffect.mGetParameter = GetParameterEntry;
  mEffect.mNumPrograms = mNumPrograms;
  mEffect.mNumParams = mNumParameters;
  mEffect.mUniqueId = document->UniqueId();
  mEffect.mFlags = vst::kFlagCanReplacing | vst::kFlagProgramChunks;
  if (document->IsSynth()) {
    mEffect.mFlags |= vst::kFlagIsSynth;
  }
  if (gui) {
    mpEditor = new TVstEditor(gui);
    mEffect.mFlags |= vst::kFlagHasEditor;
  }
  const int32_t inputPairs = engine->NumInputPairs();
  const int32_t outputPairs = engine->NumOutputPairs();
  mEffect.mNumInputs = inputPairs * 2;
  mEffect.mNumOutputs = outputPairs * 2;
  mEffect.mInitialDelay = engine->Latency();
  engine->SetNumInputs(inputPairs);
  engine->SetNumOutputs(outputPairs);

  // The audio path only fills what is reserved here.
  const size_t channels = size_t(mEffect.mNumInputs + mEffect.mNumOutputs);
  mMarkedBuffers.assign(2 * channels, nullptr);
  mScalesBuffer.assign(channels, 0);
  if (engine->CanReceiveMidi()) {
    mMidiEvents.Reserve(kMidiEventCapacity);
  }

  // A host may render without any set-up call: its first block finds the
  // engine and the scratch buffers sized.
  FitEngineToHost();

  AttachParameterObservers();
  if (TObservable* observable = document->CurrentProgramChangedObservable()) {
    observable->AddObserver(this, &TVstPluginShell::OnCurrentProgramChanged, kDeliverDirect);
  }
  if (TObservable* observable = document->ProgramNamesChangedObservable()) {
    observable->AddObserver(this, &TVstPluginShell::OnProgramNamesChanged, kDeliverByRole);
  }
  if (TObservable* observable = document->InstrumentChangedObservable()) {
    observable->AddObserver(this, &TVstPluginShell::OnInstrumentChanged, kDeliverDirect);
  }
  if (TObservable* observable = document->ParameterInfoChangedObservable()) {
    observable->AddObserver(this, &TVstPluginShell::OnParameterInfoChanged, kDeliverByRole);
  }
  if (TObservable* observable = document->StateEditedObservable()) {
    observable->AddObserver(this, &TVstPluginShell::OnStateEdited, kDeliverDirect);
  }
}

TVstPluginShell::~TVstPluginShell() {
  StopShellGuiTimer(this);
  mpEditor = nullptr;
  DetachAll();
  mParameterEntries.clear();
}

TVstPluginShell* TVstPluginShell::FromEffect(vst::TEffect* effect) {
  return effect ? static_cast<TVstPluginShell*>(effect->mpObject) : nullptr;
}

vst::TIntPtr TVstPluginShell::CallHost(int32_t opcode, int32_t index, vst::TIntPtr value, void* ptr, float opt) {
  return mpHost ? mpHost(&mEffect, opcode, index, value, ptr, opt) : 0;
}

// ---------------------------------------------------------------- dispatch

vst::TIntPtr TVstPluginShell::Dispatch(int32_t opcode, int32_t index, vst::TIntPtr value, void* ptr,
                                       float opt) {
  using namespace vst;
  TDocument* document = Document();
  // Every call in the GUI role first takes what host threads set, so that
  // chunks, texts and programs see the host's latest values.
  if (opcode != kEffProcessEvents) {
    ApplyHostParameterChanges();
  }
  switch (opcode) {
    case kEffOpen:
      Open();
      return 0;
    case kEffClose:
      Close();
      return 0;
    case kEffSetProgram:
      if (value >= 0 && value < mNumPrograms) {
        mIsHostProgramChange = true;
        try {
          document->SetProgram(int32_t(value));
        } catch (...) {
          mIsHostProgramChange = false;
          throw;
        }
        mIsHostProgramChange = false;
      }
      return 0;
    case kEffGetProgram:
      return document->CurrentProgram();
    case kEffSetProgramName:
      if (ptr) {
        document->SetProgramName(document->CurrentProgram(), ReadHostText(static_cast<const char*>(ptr), 64));
      }
      return 0;
    case kEffGetProgramName: {
      const int32_t program = document->CurrentProgram();
      if (ptr && program >= 0 && program < mNumPrograms) {
        CopyHostText(document->ProgramName(program), static_cast<char*>(ptr), kProgramNameBytes);
      }
      return 0;
    }
    case kEffGetParamLabel:
    case kEffGetParamName:
    case kEffGetParamDisplay: {
      if (!ptr || index < 0 || index >= mNumParameters) {
        return 0;
      }
      const TPair<TString, TString> name = document->ParameterName(index);
      if (opcode == kEffGetParamName) {
        CopyHostText(name.mFirst, static_cast<char*>(ptr), kParameterTextBytes);
      } else if (opcode == kEffGetParamLabel) {
        CopyHostText(name.mSecond, static_cast<char*>(ptr), kParameterTextBytes);
      } else {
        TString display = document->ParameterDisplay(index, document->GetParameter(index));
        if (!name.mSecond.IsEmpty() && display.EndsWithNoCase(name.mSecond)) {
          display.RemoveLastNoCase(name.mSecond);
          display.Trim();
        }
        CopyHostText(display, static_cast<char*>(ptr), kParameterTextBytes);
      }
      return 0;
    }
    case kEffSetSampleRate: SetHostRateAndSize(opt, mBlockSize); return 0;
    case kEffSetBlockSize: SetHostRateAndSize(mSampleRate, int32_t(value)); return 0;
    case kEffMainsChanged:
      if (value) {
        Resume();
      } else {
        Suspend();
      }
      return 0;
    case kEffEditGetRect:
      return mpEditor && mpEditor->GetRect(static_cast<TEditorRect**>(ptr)) ? 1 : 0;
    case kEffEditOpen: return mpEditor && mpEditor->Open(ptr) ? 1 : 0;
    case kEffEditClose:
      if (mpEditor) {
        mpEditor->Close();
      }
      return 0;
    case kEffEditIdle:
      if (mpEditor && mpEditor->IsOpen()) {
        mpEditor->Idle();
        UpdateDisplayForStateEdits();
        return 1;
      }
      // No editor to draw; the GUI role's work still runs.
      return Idle();
    case kEffEditKeyDown: return mpEditor && mpEditor->OnKeyDown() ? 1 : 0;
    case kEffEditKeyUp: return mpEditor && mpEditor->OnKeyUp() ? 1 : 0;
    case kEffIdentify:
      return FourCharacters('N', 'v', 'E', 'f');
    case kEffGetChunk:
      return ptr ? GetChunk(static_cast<void**>(ptr), index != 0) : 0;
    case kEffSetChunk:
      return SetChunk(ptr, int32_t(value), index != 0);
    case kEffProcessEvents:
      return ProcessEvents(static_cast<const TEvents*>(ptr));
    case kEffCanBeAutomated:
      return 1;
    case kEffGetNumProgramCategories:
      return 1;
    case kEffGetProgramNameIndexed:
      if (!ptr || index < 0 || index >= mNumPrograms) {
        return 0;
      }
      CopyHostText(document->ProgramName(index), static_cast<char*>(ptr), kProgramNameBytes);
      return 1;
    case kEffConnectInput:
    case kEffConnectOutput:
      return 1;
    case kEffGetInputProperties:
      return GetPinProperties(true, index, static_cast<TPinProperties*>(ptr)) ? 1 : 0;
    case kEffGetOutputProperties:
      return GetPinProperties(false, index, static_cast<TPinProperties*>(ptr)) ? 1 : 0;
    case kEffGetPlugCategory:
      return (mEffect.mFlags & kFlagIsSynth) ? kPlugCategorySynth : kPlugCategoryUnknown;
    case kEffSetSpeakerArrangement:
      return SetSpeakerArrangement(reinterpret_cast<const TSpeakerArrangement*>(value),
                                   static_cast<const TSpeakerArrangement*>(ptr))
                 ? 1
                 : 0;
    case kEffGetSpeakerArrangement:
      return GetSpeakerArrangement(reinterpret_cast<TSpeakerArrangement**>(value),
                                   static_cast<TSpeakerArrangement**>(ptr))
                 ? 1
                 : 0;
    case kEffSetBlockSizeAndSampleRate: SetHostRateAndSize(opt, int32_t(value)); return 0;
    case kEffGetEffectName:
    case kEffGetProductString:
      CopyHostText(ProductString(), static_cast<char*>(ptr),
                   opcode == kEffGetEffectName ? kEffectNameBytes : kVendorTextBytes);
      return ptr ? 1 : 0;
    case kEffGetVendorString:
      CopyHostText(ProductFamilyName(), static_cast<char*>(ptr), kVendorTextBytes);
      return ptr ? 1 : 0;
    case kEffGetVendorVersion:
      return kVendorVersion;
    case kEffVendorSpecific:
      return VendorSpecific(index, value, ptr, opt);
    case kEffCanDo:
      return CanDo(static_cast<const char*>(ptr));
    case kEffIdle:
      return Idle();
    case kEffKeysRequired: {
      // The opcode asks the opposite of its name: 0 means keys are wanted.
      TGui* gui = Gui();
      const bool wantsKeys = gui && (gui->WantsKeyboardInputObservable() || gui->WantsKeyboardInput());
      return wantsKeys ? 0 : 1;
    }
    case kEffGetVstVersion:
      return kVstVersion;
    case kEffSetTotalSampleToProcess:
      return value;
    default:
      // The editor, the offline calls, MIDI program names, bypass, tail,
      // precision and the rest: not offered.
      return 0;
  }
}

void TVstPluginShell::Open() {
  if (mIsOpen) {
    return;
  }
  mIsOpen = true;
  if (!StartShellGuiTimer(this)) {
    // Headless without a timer: the host's idle calls and the dispatcher
    // calls still run the GUI role's work.
    TLog::Log("VST Shell", "Failed to start the GUI timer; GUI work runs on the host's idle calls only");
  }
}

void TVstPluginShell::Close() {
  // A host plays nothing once it closes the instance.
  ExpectAudioThread(false);
  if (!mIsOpen) {
    return;
  }
  mIsOpen = false;
  StopShellGuiTimer(this);
}

void TVstPluginShell::Suspend() {
  mIsResumed = false;
  ExpectAudioThread(false);
  Engine()->Suspend();
}

void TVstPluginShell::ExpectAudioThread(bool expected) {
  if (TThreadCommunicator* communicator = TThreadCommunicator::Instance()) {
    communicator->SetAudioThreadExpected(expected);
  }
}

void TVstPluginShell::Resume() {
  // A host that renders before it resumes renders no block meanwhile.
  TScopedAudioRoleExclusion exclusion;
  mIsResumed = true;
  FitEngineToHost();
  Engine()->Resume();
  // What the host's set-up calls sent the audio side runs now, while the
  // host plays nothing, instead of in the first block.
  if (TThreadCommunicator* communicator = TThreadCommunicator::Instance()) {
    communicator->ExecuteForInactiveRole(kThreadRoleAudio);
  }
  PostIoChangedWhenLatencyChanged();
  ExpectAudioThread(true);
}

void TVstPluginShell::FitEngineToHost() {
  // Hosts send nonsense rates and sizes; the engine always gets usable ones.
  const float rate = mSampleRate;
  const int32_t sampleRate = (rate >= 1.0f && rate <= 10000000.0f) ? int32_t(rate) : 44100;
  const int32_t blockSize = mBlockSize > 0 ? mBlockSize : 1024;
  TEngine* engine = Engine();
  engine->SetBlockSize(blockSize);
  engine->SetSampleRate(sampleRate);
  const int32_t outputChannels = engine->NumOutputs() * 2;
  if (int32_t(mScratchBuffers.size()) != outputChannels) {
    mScratchBuffers.resize(size_t(outputChannels));
  }
  for (std::vector<float>& buffer : mScratchBuffers) {
    buffer.assign(size_t(blockSize), 0.0f);
  }
}

void TVstPluginShell::SetHostRateAndSize(float rate, int32_t blockSize) {
  // The engine, the scratch buffers and the values the blocks read change
  // between two blocks, never under one.
  TScopedAudioRoleExclusion exclusion;
  mSampleRate = rate;
  mBlockSize = blockSize;
  // At once, not at some later resume: hosts that skip the suspend around a
  // new rate or size, or never resume, send blocks of that size already.
  FitEngineToHost();
  PostIoChangedWhenLatencyChanged();
}

void TVstPluginShell::ResumeFromBlock() {
  // The rest of a resume is done already: the set-up calls fitted the
  // engine, this block runs the commands waiting for it and posts a new
  // latency.
  mIsResumed = true;
  ExpectAudioThread(true);
  Engine()->Resume();
}

void TVstPluginShell::PostIoChangedWhenLatencyChanged() {
  const int32_t latency = Engine()->Latency();
  if (latency != mEffect.mInitialDelay) [[unlikely]] {
    PostIoChanged(latency);
  }
}

void TVstPluginShell::PostIoChanged(int32_t latency) {
  mEffect.mInitialDelay = latency;
  if (TThreadCommunicator* communicator = TThreadCommunicator::Instance()) {
    if (TCommand* command = new TIoChangedCommand(this)) {
      communicator->PostCommand(kThreadRoleGui, command);
    }
  }
}

int32_t TVstPluginShell::Idle() {
  TThreadManager* manager = TThreadManager::Instance();
  if (!manager || !manager->IsCurrentThread(kThreadRoleGui)) {
    return 0;
  }
  ApplyHostParameterChanges();
  ProcessPendingCommands();
  UpdateDisplayForStateEdits();
  return 1;
}

void TVstPluginShell::OnGuiTimer() {
  TScopedInstanceContext context(InstanceIndex());
  TScopedGuiRole role;
  ApplyHostParameterChanges();
  if (mpEditor && mpEditor->IsOpen()) {
    mpEditor->Idle();
  } else {
    ProcessPendingCommands();
  }
  UpdateDisplayForStateEdits();
}

bool TVstPluginShell::CanResizeEditor() {
  char query[] = "sizeWindow";
  return CallHost(vst::kHostCanDo, 0, 0, query) == 1;
}

bool TVstPluginShell::ResizeEditor(int32_t width, int32_t height) {
  if (CallHost(vst::kHostSizeWindow, DevicePixels(width), DevicePixels(height)) == 0) {
    return false;
  }
  // Our window inside the host's follows.
  if (mpEditor) {
    mpEditor->ResizeGluedWindow(width, height);
  }
  return true;
}

int32_t TVstPluginShell::CanDo(const char* text) {
  if (!text) {
    return -1;
  }
  const auto is = [text](const char* name) { return std::strcmp(text, name) == 0; };
  if (is("receiveVstEvents") || is("receiveVstMidiEvent") || is("receiveVstMidiEvents")) {
    return Engine()->CanReceiveMidi() ? 1 : -1;
  }
  if (is("sendVstEvents") || is("sendVstMidiEvent") || is("sendVstMidiEvents")) {
    return -1;
  }
  if (is("receiveVstTimeInfo") || is("conformsToWindowRules")) {
    return 1;
  }
  if (is("canSerializeParameters")) {
    mCanSerializeParameters = true;
    return 1;
  }
  if (is("openCloseAnyThread") || is("midiProgramNames")) {
    return -1;
  }
  TLog::Log("VST Shell", "Unsupported host canDo: %.*s", 256, text);
  return 0;
}

// ---------------------------------------------------------------- audio

int32_t TVstPluginShell::CurrentOutputChannels() {
  // The current arrangement's channels: the host's arrays hold no more.
  const int32_t channels = Engine()->NumOutputs() * 2;
  return channels < mEffect.mNumOutputs ? channels : mEffect.mNumOutputs;
}

void TVstPluginShell::ZeroOutputs(float** outputs, int32_t fromFrame, int32_t toFrame) {
  if (!outputs || toFrame <= fromFrame) {
    return;
  }
  const int32_t channels = CurrentOutputChannels();
  for (int32_t i = 0; i < channels; ++i) {
    if (outputs[i]) {
      ZeroFloatBuffer(outputs[i] + fromFrame, toFrame - fromFrame);
    }
  }
}

bool TVstPluginShell::IsBlockToRender(float** outputs, int32_t frames) {
  if (frames <= 0 || !outputs) {
    return false;
  }
  if (Engine()->IsAudioDisabled()) {
    ZeroOutputs(outputs, 0, frames);
    DiscardHostEvents();
    return false;
  }
  return true;
}

[[gnu::hot]] void TVstPluginShell::ProcessReplacing(float** inputs, float** outputs,
                                                    int32_t frames) {
  if (!IsBlockToRender(outputs, frames)) {
    return;
  }
  TEngine* engine = Engine();
  TScopedThreadRole role(kThreadRoleAudio);
  // The driver may have closed between the look above and the role taken:
  // whoever closed it waited only for a block that held the role, and may
  // act as the audio thread now (a sample's FX render). Silence then.
  if (engine->IsAudioDisabled()) [[unlikely]] {
    ZeroOutputs(outputs, 0, frames);
    DiscardHostEvents();
    return;
  }
  // Held once for the block: each buffer operation setting and restoring
  // the register itself made most of an empty block's cost.
  TScopedAudioFloatingPointMode floatingPointMode;
  try {
    // The changes the GUI made until now (a sample just loaded) reach the
    // audio side before the host's events of this block.
    ProcessPendingCommands(role);
    if (!mIsResumed.load(std::memory_order_relaxed)) {
      ResumeFromBlock();
    }
    PostIoChangedWhenLatencyChanged();
    TakeHostEvents();
  } catch (...) {
    // A block that fails before the engine is silent too, not the host's
    // old data.
    ZeroOutputs(outputs, 0, frames);
    throw;
  }

  const int32_t hostFrames = frames;
  if (frames > engine->BlockSize()) {
    frames = engine->BlockSize();
  }
  int32_t inputChannels = inputs ? std::min(engine->NumInputs() * 2, mEffect.mNumInputs) : 0;
  const int32_t outputChannels = CurrentOutputChannels();
  // A host that leaves out a channel gets no block (inputs: no input).
  if (!TakeHostBuffers(inputs, inputChannels, outputs, outputChannels)) {
    return;
  }
  ScaleInputsToEngine(inputs, inputChannels, frames);
  try {
    engine->Process(mInputsLeft, mInputsRight, mOutputsLeft, mOutputsRight, frames, TranslateTimeInfo());
  } catch (...) {
    // The host's input buffers go back as they came; the block is silent.
    ScaleInputsFromEngine(inputs, inputChannels, frames);
    ZeroOutputs(outputs, 0, hostFrames);
    throw;
  }
  ScaleInputsFromEngine(inputs, inputChannels, frames);
  // A pair the engine left cleared holds zeros: nothing to scale.
  const uint64_t silentPairs = mOutputsDistinct ? engine->SilentOutputPairs() : 0;
  const uint64_t scaledPairs = mScaledOutputPairs & ~silentPairs;
  if (scaledPairs != 0 || mFirstUnpairedOutput < outputChannels) {
    ScaleOutputsFromEngine(outputs, outputChannels, frames, scaledPairs);
  }
  // What the engine did not render is silence, not the host's old data.
  if (hostFrames > frames) {
    ZeroOutputs(outputs, frames, hostFrames);
  }
}

void TVstPluginShell::ScaleOutputsFromEngine(float** outputs, int32_t outputChannels, int32_t frames,
                                             uint64_t scaledPairs) {
  const uint8_t* scalesOutput = mScalesBuffer.data() + mMarkedInputChannels;
  for (uint64_t pairs = scaledPairs; pairs != 0; pairs &= pairs - 1) {
    const int32_t left = 2 * std::countr_zero(pairs);
    for (const int32_t i : {left, left + 1}) {
      if (scalesOutput[i]) {
        ScaleFloatBufferInPlace(outputs[i], frames, kFromEngineScale);
      }
    }
  }
  for (int32_t i = mFirstUnpairedOutput; i < outputChannels; ++i) {
    if (scalesOutput[i]) {
      ScaleFloatBufferInPlace(outputs[i], frames, kFromEngineScale);
    }
  }
}

// Silence scales to itself: an instrument's inputs hold zeros in most
// hosts, and their two passes made much of an empty block. An input that is
// no output comes back from the engine as it went in.
[[gnu::hot]] void TVstPluginShell::ScaleInputsToEngine(float** inputs, int32_t inputChannels,
                                                       int32_t frames) {
  mSilentInputs = 0;
  for (uint64_t scaled = mScaledInputs; scaled != 0; scaled &= scaled - 1) {
    const int32_t i = std::countr_zero(scaled);
    if (IsFloatBufferCleared(inputs[i], frames)) {
      mSilentInputs |= uint64_t(1) << i;
    } else {
      ScaleFloatBufferInPlace(inputs[i], frames, kToEngineScale);
    }
  }
  ScaleUntrackedInputs(inputs, inputChannels, frames, kToEngineScale);
}

[[gnu::hot]] void TVstPluginShell::ScaleInputsFromEngine(float** inputs, int32_t inputChannels,
                                                         int32_t frames) {
  // Only an input that came in silent can go back cleared, and zeros
  // scale to themselves: the others need no second look.
  const uint64_t toLook = mScaledInputs & ~(mSilentInputs & mInputsOnlyRead);
  if (toLook == 0 && inputChannels <= kTrackedInputs) [[likely]] {
    return;
  }
  for (uint64_t scaled = toLook; scaled != 0; scaled &= scaled - 1) {
    const int32_t i = std::countr_zero(scaled);
    if ((mSilentInputs >> i & 1) == 0 || !IsFloatBufferCleared(inputs[i], frames)) {
      ScaleFloatBufferInPlace(inputs[i], frames, kFromEngineScale);
    }
  }
  ScaleUntrackedInputs(inputs, inputChannels, frames, kFromEngineScale);
}

// Past the inputs the masks follow, each input that holds more than
// silence, both ways.
void TVstPluginShell::ScaleUntrackedInputs(float** inputs, int32_t inputChannels, int32_t frames, float gain) {
  for (int32_t i = kTrackedInputs; i < inputChannels; ++i) {
    if (mScalesBuffer[size_t(i)] && !IsFloatBufferCleared(inputs[i], frames)) {
      ScaleFloatBufferInPlace(inputs[i], frames, gain);
    }
  }
}

// Each distinct host buffer is scaled once, however many channels share
// it: inputs, and outputs that are no input, on the way back. Hosts hand
// the same buffers block after block, so the lists and the pairwise search
// are made anew only when they change.
[[gnu::hot]] bool TVstPluginShell::TakeHostBuffers(float** inputs, int32_t& inputChannels,
                                                   float** outputs, int32_t outputChannels) {
  const float* const* marked = mMarkedBuffers.data();
  if (inputChannels == mMarkedInputChannels && size_t(inputChannels + outputChannels) == mMarkedCount &&
      IsSameBufferList(marked, inputs, inputChannels) &&
      IsSameBufferList(marked + inputChannels, outputs, outputChannels)) [[likely]] {
    inputChannels = mMarkedUsedInputs;
    return mMarkedOutputsComplete;
  }
  return MarkHostBuffers(inputs, inputChannels, outputs, outputChannels);
}

bool TVstPluginShell::MarkHostBuffers(float** inputs, int32_t& inputChannels, float** outputs,
                                      int32_t outputChannels) {
  const size_t count = size_t(inputChannels + outputChannels);
  mMarkedInputChannels = inputChannels;
  mMarkedCount = count;
  for (int32_t i = 0; i < inputChannels; ++i) {
    mMarkedBuffers[size_t(i)] = inputs[i];
  }
  for (int32_t i = 0; i < outputChannels; ++i) {
    mMarkedBuffers[size_t(inputChannels + i)] = outputs[i];
  }
  mMarkedOutputsComplete = !IsSameBufferAsAny(nullptr, outputs, outputChannels);
  if (IsSameBufferAsAny(nullptr, inputs, inputChannels)) {
    inputChannels = 0;
  }
  mMarkedUsedInputs = inputChannels;
  if (!mMarkedOutputsComplete) {
    return false;
  }

  // The lists follow the marks, each with room for all of the effect's pairs.
  float** inputsLeft = mMarkedBuffers.data() + mMarkedBuffers.size() / 2;
  float** inputsRight = inputsLeft + mEffect.mNumInputs / 2;
  float** outputsLeft = inputsRight + mEffect.mNumInputs / 2;
  float** outputsRight = outputsLeft + mEffect.mNumOutputs / 2;
  const int32_t inputPairs = inputChannels / 2;
  const int32_t outputPairs = outputChannels / 2;
  for (int32_t pair = 0; pair < inputPairs; ++pair) {
    inputsLeft[pair] = inputs[2 * pair];
    inputsRight[pair] = inputs[2 * pair + 1];
  }
  for (int32_t pair = 0; pair < outputPairs; ++pair) {
    outputsLeft[pair] = outputs[2 * pair];
    outputsRight[pair] = outputs[2 * pair + 1];
  }
  // The engine keeps what it made of lists of a known generation.
  const uint64_t generation = NextListGeneration();
  mInputsLeft = {inputsLeft, inputPairs, generation};
  mInputsRight = {inputsRight, inputPairs, generation};
  mOutputsLeft = {outputsLeft, outputPairs, generation};
  mOutputsRight = {outputsRight, outputPairs, generation};

  mScaledInputs = 0;
  mInputsOnlyRead = 0;
  for (int32_t i = 0; i < inputChannels; ++i) {
    const bool scales = !IsSameBufferAsAny(inputs[i], inputs, i);
    mScalesBuffer[size_t(i)] = scales;
    if (i < kTrackedInputs) {
      mScaledInputs |= uint64_t(scales) << i;
      mInputsOnlyRead |= uint64_t(!IsSameBufferAsAny(inputs[i], outputs, outputChannels)) << i;
    }
  }
  uint8_t* scalesOutput = mScalesBuffer.data() + mMarkedInputChannels;
  mOutputsDistinct = true;
  for (int32_t i = 0; i < outputChannels; ++i) {
    const bool shared = IsSameBufferAsAny(outputs[i], outputs, i);
    mOutputsDistinct = mOutputsDistinct && !shared;
    scalesOutput[i] = !IsSameBufferAsAny(outputs[i], inputs, inputChannels) && !shared;
  }
  // Whole pairs (the first 64) go by the engine's silence, the rest one by one.
  const int32_t pairs = std::min(outputChannels / 2, 64);
  mScaledOutputPairs = 0;
  for (int32_t pair = 0; pair < pairs; ++pair) {
    if (scalesOutput[2 * pair] || scalesOutput[2 * pair + 1]) {
      mScaledOutputPairs |= uint64_t(1) << pair;
    }
  }
  mFirstUnpairedOutput = 2 * pairs;
  return true;
}

void TVstPluginShell::ProcessAccumulating(float** inputs, float** outputs, int32_t frames) {
  if (!IsBlockToRender(outputs, frames)) {
    return;
  }
  TEngine* engine = Engine();
  TScopedThreadRole role(kThreadRoleAudio);
  if (frames > engine->BlockSize()) {
    frames = engine->BlockSize();
  }
  // The host's set-up calls sized the scratch buffers for these outputs
  // and block size, and arrangements are refused while resumed: nothing is
  // sized here.
  const int32_t outputChannels = std::min(CurrentOutputChannels(), int32_t(mScratchBuffers.size()));
  if (IsSameBufferAsAny(nullptr, outputs, outputChannels)) {
    return;
  }
  for (int32_t i = 0; i < outputChannels; ++i) {
    CopyFloatBuffer(outputs[i], mScratchBuffers[size_t(i)].data(), frames);
  }
  try {
    ProcessReplacing(inputs, outputs, frames);
  } catch (...) {
    // A failed block adds silence: the host's own sum goes back as it came.
    for (int32_t i = 0; i < outputChannels; ++i) {
      CopyFloatBuffer(mScratchBuffers[size_t(i)].data(), outputs[i], frames);
    }
    throw;
  }
  TScopedAudioFloatingPointMode floatingPointMode;
  for (int32_t i = 0; i < outputChannels; ++i) {
    if (!IsSameBufferAsAny(outputs[i], outputs, i)) {
      AddFloatBuffer(mScratchBuffers[size_t(i)].data(), outputs[i], frames);
    }
  }
}

int32_t TVstPluginShell::ProcessEvents(const vst::TEvents* events) {
  TEngine* engine = Engine();
  if (engine->IsAudioDisabled()) {
    return engine->CanReceiveMidi() ? 1 : 0;
  }
  if (!engine->CanReceiveMidi()) {
    return 0;
  }
  // Hosts call this from any thread, also while the audio thread renders:
  // the events wait for the next block, which hands them to the engine in
  // the Audio role. Nothing here takes that role. The audio thread's own
  // events have a queue of their own, so that another thread's push under
  // way never holds them back a block.
  const bool fromAudioThread =
      mAudioThread.load(std::memory_order_relaxed) == std::this_thread::get_id();
  TLockFreeQueue<TPluginMidiEvent>& queue = fromAudioThread ? mAudioThreadEvents : mHostEvents;
  if (!fromAudioThread &&
      mLastOtherSender.load(std::memory_order_relaxed) != std::this_thread::get_id()) {
    mLastOtherSender.store(std::this_thread::get_id(), std::memory_order_relaxed);
  }
  const int32_t count = events ? events->mNumEvents : 0;
  bool pushed = false;
  int64_t dropped = 0;
  for (int32_t i = 0; i < count; ++i) {
    const vst::TEvent* event = events->mEvents[i];
    if (!event || event->mType != vst::kMidiEventType) {
      continue;
    }
    const auto* midi = reinterpret_cast<const vst::TMidiEvent*>(event);
    const uint8_t status = uint8_t(midi->mMidiData[0]);
    // Running status and system messages carry no channel message.
    if (status < 0x80 || status >= 0xF0) {
      continue;
    }
    // Before the block would be never; past it is clamped by the block.
    const TPluginMidiEvent record(
        {status, uint8_t(midi->mMidiData[1]) & 0x7F, uint8_t(midi->mMidiData[2]) & 0x7F},
        std::max(midi->mDeltaFrames, int32_t(0)));
    // Far more than the blocks take: the rest of the list is dropped.
    if (dropped > 0 || !queue.Push(record)) {
      ++dropped;
      continue;
    }
    pushed = true;
  }
  if (dropped > 0) {
    mDroppedHostEvents.fetch_add(dropped, std::memory_order_relaxed);
  }
  // After the pushes: a block that sees the flag sees them.
  if (pushed) {
    mEventsPosted.Raise();
  }
  return 1;
}

// Written only when it changes: other threads read it on every event sent.
void TVstPluginShell::NoteAudioThread() {
  const std::thread::id thread = std::this_thread::get_id();
  if (mAudioThread.load(std::memory_order_relaxed) != thread) {
    mAudioThread.store(thread, std::memory_order_relaxed);
  }
}

[[gnu::hot]] void TVstPluginShell::TakeHostEvents() {
  NoteAudioThread();
  if (!mEventsPosted.Lower()) {
    return;
  }
  // Events a failed hand-over left in the queues go with the next block.
  TScopeExit raiseAgain([this] { mEventsPosted.Raise(); });
  TEngine* engine = Engine();
  const int32_t lastFrame = std::max(engine->BlockSize(), int32_t(1)) - 1;
  mMidiEvents.ClearCount();
  TPluginMidiEvent record;
  // The audio thread's own events first, all of them: they were sent for
  // this block. Another thread pushing as fast as this pops would keep the
  // block here, so its events come a block's share at a time.
  // Other threads' events come from many lists, each in its own time
  // order: handed over in frame order (stable, in place), or the engine's
  // scheduler walks its waiting commands for each one.
  // Where other threads' events start in the list; -1: none yet.
  int32_t sortFrom = -1;
  const auto handOver = [&] {
    if (sortFrom >= 0) {
      InsertionSortRange(mMidiEvents.Data() + sortFrom, mMidiEvents.Count() - sortFrom,
                         [](const TPluginMidiEvent& a, const TPluginMidiEvent& b) {
                           return a.mFrameOffset < b.mFrameOffset;
                         });
    }
    engine->ProcessMidiEvents(mMidiEvents);
    mMidiEvents.ClearCount();
  };
  // Sent last by the thread rendering this block (a host that moved the
  // block to another worker), they were sent for it: all go.
  const int32_t otherShare =
      mLastOtherSender.load(std::memory_order_relaxed) == std::this_thread::get_id()
          ? int32_t(kHostEventRoom)
          : kMaxHostEventsPerBlock;
  bool spent = false;
  for (const auto& [queue, share] : {std::pair{&mAudioThreadEvents, int32_t(kHostEventRoom)},
                                     std::pair{&mHostEvents, otherShare}}) {
    if (queue == &mHostEvents) {
      sortFrom = mMidiEvents.Count();
    }
    int32_t budget = share;
    while (budget > 0 && queue->Pop(record)) {
      --budget;
      // A full list goes to the engine at once, so no block allocates.
      if (mMidiEvents.Count() == mMidiEvents.Capacity()) {
        if (mMidiEvents.Capacity() == 0) {
          continue;
        }
        handOver();
        sortFrom = std::min(sortFrom, int32_t(0));  // -1 stays
      }
      record.mFrameOffset = std::min(record.mFrameOffset, lastFrame);
      mMidiEvents.Append(record);
    }
    spent = spent || budget == 0;
  }
  if (mMidiEvents.Count() > 0) {
    handOver();
  }
  // What a spent share may have left waits for the next block.
  if (!spent) {
    raiseAgain.Dismiss();
  }
}

void TVstPluginShell::DiscardHostEvents() {
  NoteAudioThread();
  mEventsPosted.Lower();
  TPluginMidiEvent record;
  while (mAudioThreadEvents.Pop(record) || mHostEvents.Pop(record)) {
  }
}

// ---------------------------------------------------------------- time info

[[gnu::hot]] TAudioTimeInfo* TVstPluginShell::TranslateTimeInfo() {
  const auto* host = reinterpret_cast<const vst::TTimeInfo*>(CallHost(
      vst::kHostGetTime, 0, vst::kPpqPosValid | vst::kTempoValid | vst::kCyclePosValid | vst::kTimeSigValid));
  if (!host) {
    return nullptr;
  }
  THostTransport transport;
  transport.mSampleRate = host->mSampleRate;
  transport.mSamplePosition = host->mSamplePos;
  transport.mPlayingOrRecording = (host->mFlags & (vst::kTransportPlaying | vst::kTransportRecording)) != 0;
  transport.mOffline = CallHost(vst::kHostGetCurrentProcessLevel) == vst::kProcessLevelOffline;
  transport.mBeatPositionValid = (host->mFlags & vst::kPpqPosValid) != 0;
  transport.mBeatPosition = host->mPpqPos;
  transport.mTempoValid = (host->mFlags & vst::kTempoValid) != 0;
  transport.mTempo = host->mTempo;
  transport.mTimeSignatureValid = (host->mFlags & vst::kTimeSigValid) != 0;
  transport.mTimeSignatureNumerator = host->mTimeSigNumerator;
  transport.mTimeSignatureDenominator = host->mTimeSigDenominator;
  transport.mCycleValid = (host->mFlags & vst::kCyclePosValid) != 0;
  transport.mCycleActive = (host->mFlags & vst::kTransportCycleActive) != 0;
  transport.mCycleStart = host->mCycleStartPos;
  transport.mCycleEnd = host->mCycleEndPos;
  const float rate = mSampleRate;
  const int32_t sampleRate = (rate >= 1.0f && rate <= 10000000.0f) ? int32_t(rate) : 0;
  return FillAudioTimeInfoFromHost(&transport, sampleRate, mBlockSize, mTimeInfo) ? &mTimeInfo : nullptr;
}

// ---------------------------------------------------------------- parameters

float TVstPluginShell::GetParameter(int32_t index) {
  if (index < 0 || index >= mNumParameters) {
    return 0.0f;
  }
  return mpHostParameters[size_t(index)].mValue.load(std::memory_order_acquire);
}

void TVstPluginShell::SetParameter(int32_t index, float value) {
  if (index < 0 || index >= mNumParameters) {
    return;
  }
  value = value > 1.0f ? 1.0f : (value >= 0.0f ? value : 0.0f);  // NaN fails both tests
  THostParameter& parameter = mpHostParameters[size_t(index)];
  if (IsGuiRoleLockHeld()) {
    // A host answering one of our own calls: the GUI role is ours already.
    parameter.mHostValue.store(0, std::memory_order_release);
    TScopedInstanceContext context(InstanceIndex());
    TScopedGuiRole role;
    SetParameterInDocument(index, value);
    return;
  }
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof(bits));
  // The hand-over first: a GUI role that mirrors meanwhile then sees it
  // (MirrorParameter).
  parameter.mHostValue.store(kHostValuePending | bits);
  parameter.mValue.store(value);
}

float TVstPluginShell::HandedValue(uint64_t handed) {
  const uint32_t bits = uint32_t(handed);
  float value = 0.0f;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

void TVstPluginShell::ApplyHostParameterChanges() {
  for (int32_t i = 0; i < mNumParameters; ++i) {
    const uint64_t handed = mpHostParameters[size_t(i)].mHostValue.exchange(0, std::memory_order_acq_rel);
    if ((handed & kHostValuePending) == 0) {
      continue;
    }
    const float value = HandedValue(handed);
    try {
      SetParameterInDocument(i, value);
    } catch (...) {
      TLog::Log("VST Shell", "setParameter %d failed", i);
    }
  }
}

void TVstPluginShell::SetParameterInDocument(int32_t index, float value) {
  THostParameter& parameter = mpHostParameters[size_t(index)];
  ++parameter.mSetByHost;
  // However the document ends, the host reads its value afterwards.
  TScopeExit done([this, index, &parameter] {
    --parameter.mSetByHost;
    MirrorParameter(index);
  });
  Document()->SetParameter(index, value);
}

void TVstPluginShell::MirrorParameter(int32_t index) {
  if (index < 0 || index >= mNumParameters) {
    return;
  }
  THostParameter& parameter = mpHostParameters[size_t(index)];
  uint64_t seen = parameter.mHostValue.load();
  if ((seen & kHostValuePending) != 0) {
    return;  // the host's newer value stands until the GUI role takes it
  }
  parameter.mValue.store(Document()->GetParameter(index));
  // A host thread may have handed a value over while the document was read,
  // and its mirror then lost to ours: put the newest handed value back.
  for (uint64_t handed = parameter.mHostValue.load(); (handed & kHostValuePending) != 0 && handed != seen;
       handed = parameter.mHostValue.load()) {
    parameter.mValue.store(HandedValue(handed));
    seen = handed;
  }
}

void TVstPluginShell::MirrorAllParameters() {
  for (int32_t i = 0; i < mNumParameters; ++i) {
    MirrorParameter(i);
  }
}

void TVstPluginShell::SetParameterAutomated(int32_t index, float value) {
  // The value is the document's own already; host threads read it too.
  MirrorParameter(index);
  CallHost(vst::kHostAutomate, index, 0, nullptr, value);
}

void TVstPluginShell::UpdateDisplay() {
  mIsStateEditPending = false;
  CallHost(vst::kHostUpdateDisplay);
}

void TVstPluginShell::UpdateDisplayForStateEdits() {
  if (mIsStateEditPending) {
    UpdateDisplay();
  }
}

void TVstPluginShell::DetachParameterObservers() {
  for (auto& [observable, entry] : mParameterEntries) {
    if (TObservable* alive = entry.mObservable.Get()) {
      alive->RemoveObserver(this, &TVstPluginShell::OnParameterValueChanged);
    }
  }
  mParameterEntries.clear();
}

void TVstPluginShell::AttachParameterObservers() {
  TDocument* document = Document();
  const int32_t count = document->NumParameters();
  if (int32_t(mParameterEntries.size()) == count) {
    bool complete = true;
    for (int32_t i = 0; i < count && complete; ++i) {
      complete = mParameterEntries.count(document->ParameterObservable(i)) != 0;
    }
    if (complete) {
      MirrorAllParameters();
      return;
    }
  }
  DetachParameterObservers();
  for (int32_t i = 0; i < count; ++i) {
    TObservable* observable = document->ParameterObservable(i);
    if (!observable || mParameterEntries.count(observable)) {
      continue;
    }
    TParameterEntry& entry = mParameterEntries[observable];
    entry.mObservable = observable;
    entry.mIndex = i;
    observable->AddObserver(this, &TVstPluginShell::OnParameterValueChanged, kDeliverDirect);
  }
  MirrorAllParameters();
}

void TVstPluginShell::OnParameterValueChanged(TObservable* sender, TNotificationKind kind) {
  // Changes elsewhere reach the GUI role's value later, and with it this
  // observer.
  if (!IsAfterChangeInGuiRole(kind)) {
    return;
  }
  auto entry = mParameterEntries.find(sender);
  if (entry == mParameterEntries.end()) {
    return;
  }
  const int32_t index = entry->second.mIndex;
  if (index < 0 || index >= mNumParameters) {
    return;
  }
  MirrorParameter(index);
  if (mIsHostChunk || !mIsEditGesture || mpHostParameters[size_t(index)].mSetByHost != 0) {
    return;
  }
  if (!entry->second.mBeginEditSent) {
    entry->second.mBeginEditSent = true;
    CallHost(vst::kHostBeginEdit, index);
  }
  SetParameterAutomated(index, Document()->GetParameter(index));
}

void TVstPluginShell::BeginParameterEdits() { mIsEditGesture = true; }

void TVstPluginShell::EndParameterEdits() {
  if (!mIsEditGesture) {
    return;
  }
  mIsEditGesture = false;
  for (auto& [observable, entry] : mParameterEntries) {
    if (entry.mBeginEditSent) {
      entry.mBeginEditSent = false;
      CallHost(vst::kHostEndEdit, entry.mIndex);
    }
  }
}

void TVstPluginShell::OnCurrentProgramChanged(TObservable* sender, TNotificationKind kind) {
  if (kind == kNotifyBeforeChange) {
    mIsEditGesture = false;
  } else if (kind == kNotifyAfterChange) {
    AttachParameterObservers();
    if (!mIsHostProgramChange) {
      UpdateDisplay();
    }
  }
}

void TVstPluginShell::OnProgramNamesChanged(TObservable* sender, TNotificationKind kind) {
  if (kind == kNotifyAfterChange && !mIsHostProgramChange) {
    UpdateDisplay();
  }
}

void TVstPluginShell::OnInstrumentChanged(TObservable* sender, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) {
    return;
  }
  AttachParameterObservers();
  if (mIsHostProgramChange) {
    return;
  }
  // A chunk the host sets is the host's own state: no automation sweep
  // back to it.
  if (!mIsHostChunk) {
    for (int32_t i = 0; i < mNumParameters && i < Document()->NumParameters(); ++i) {
      SetParameterAutomated(i, Document()->GetParameter(i));
    }
  }
  UpdateDisplay();
}

void TVstPluginShell::OnParameterInfoChanged(TObservable* sender, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) {
    UpdateDisplay();
  }
}

void TVstPluginShell::OnStateEdited(TObservable* sender, TNotificationKind kind) {
  // The host's own changes need no telling; nor does a step that
  // automated a parameter, which the host heard of already.
  if (!IsAfterChangeInGuiRole(kind) || mIsHostChunk || mIsHostProgramChange) {
    return;
  }
  for (const auto& [observable, entry] : mParameterEntries) {
    if (entry.mBeginEditSent) {
      return;
    }
  }
  mIsStateEditPending = true;
}

// ---------------------------------------------------------------- chunks

int32_t TVstPluginShell::GetChunk(void** data, bool isProgram) {
  mChunk.Empty();
  if (isProgram) {
    Document()->GetProgramChunk(mChunk);
  } else {
    Document()->GetBankChunk(mChunk);
  }
  *data = mChunk.Data();
  return mChunk.Size();
}

int32_t TVstPluginShell::SetChunk(const void* data, int32_t size, bool isProgram) {
  if (size > 0 && data) {
    const std::span<const char> chunk(static_cast<const char*>(data), size_t(size));
    mIsHostChunk = true;
    try {
      if (isProgram) {
        Document()->SetProgramChunk(chunk);
      } else {
        Document()->SetBankChunk(chunk);
      }
    } catch (...) {
      mIsHostChunk = false;
      mChunk.Empty();
      throw;
    }
    mIsHostChunk = false;
    // The host's state replaced any edit not told yet.
    mIsStateEditPending = false;
  }
  mChunk.Empty();
  return 0;
}

// ---------------------------------------------------------------- pins

bool TVstPluginShell::GetPinProperties(bool isInput, int32_t index, vst::TPinProperties* properties) {
  TEngine* engine = Engine();
  const int32_t current = (isInput ? engine->NumInputs() : engine->NumOutputs()) * 2;
  const int32_t available = (isInput ? engine->NumInputPairs() : engine->NumOutputPairs()) * 2;
  if (!properties || index < 0 || index >= available) {
    TLog::Log("VST Shell",
              isInput ? "Host queries unregistered input pin: %d" : "Host queries unregistered output pin: %d",
              index);
    return false;
  }
  std::memset(properties, 0, sizeof(*properties));
  if (index < current) {
    const TString name = isInput ? engine->InputPinName(index) : engine->OutputPinName(index);
    CopyHostText(name, properties->mLabel, vst::kPinLabelBytes - 1);
    CopyHostText(name, properties->mShortLabel, vst::kPinShortLabelBytes - 1);
    properties->mFlags = vst::kPinIsActive | vst::kPinIsStereo;
  }
  return true;
}

bool TVstPluginShell::GetSpeakerArrangement(vst::TSpeakerArrangement** input, vst::TSpeakerArrangement** output) {
  std::memset(&mInputArrangement, 0, sizeof(mInputArrangement));
  std::memset(&mOutputArrangement, 0, sizeof(mOutputArrangement));
  mInputArrangement.mType = vst::kSpeakerArrangementStereo;
  mOutputArrangement.mType = vst::kSpeakerArrangementStereo;
  mInputArrangement.mNumChannels = Engine()->NumInputs() * 2;
  mOutputArrangement.mNumChannels = Engine()->NumOutputs() * 2;
  if (input) {
    *input = &mInputArrangement;
  }
  if (output) {
    *output = &mOutputArrangement;
  }
  return true;
}

bool TVstPluginShell::SetSpeakerArrangement(const vst::TSpeakerArrangement* input,
                                            const vst::TSpeakerArrangement* output) {
  if (!input || !output) {
    return false;
  }
  // Hosts ask this while they render: the pair counts change between two
  // blocks, never under one.
  TScopedAudioRoleExclusion exclusion;
  TEngine* engine = Engine();
  const int32_t inputPairs = engine->NumInputPairs();
  const int32_t outputPairs = engine->NumOutputPairs();
  const int32_t inputChannels = input->mNumChannels;
  const int32_t outputChannels = output->mNumChannels;
  if (inputChannels == inputPairs * 2 && outputChannels == outputPairs * 2) {
    engine->SetNumInputs(inputPairs);
    engine->SetNumOutputs(outputPairs);
    return true;
  }
  if (mIsResumed) {
    TLog::Log("VST Shell", "Host requests channel config change while plugin is running");
    return false;
  }
  if (inputChannels < 0 || outputChannels < 0) {
    return false;
  }
  if (Document()->IsSynth()) {
    if (inputChannels % 2 != 0 || outputChannels % 2 != 0 || inputChannels / 2 > inputPairs ||
        outputChannels / 2 > outputPairs) {
      return false;
    }
    engine->SetNumInputs(inputChannels / 2);
    engine->SetNumOutputs(outputChannels / 2);
    return true;
  }
  if (inputChannels != inputPairs * 2 || outputChannels % 2 != 0 || outputChannels < 2 ||
      outputChannels / 2 > outputPairs) {
    return false;
  }
  engine->SetNumInputs(inputPairs);
  engine->SetNumOutputs(outputChannels / 2);
  return true;
}

// ---------------------------------------------------------------- vendorSpecific

vst::TIntPtr TVstPluginShell::VendorSpecific(int32_t index, vst::TIntPtr value, void* ptr, float opt) {
  if (!mCanSerializeParameters || !ptr || value < 0 || value >= mNumParameters) {
    return 0;
  }
  const int32_t parameter = int32_t(value);
  char* text = static_cast<char*>(ptr);
  if (index == 7) {
    CopyHostText(Document()->ParameterDisplay(parameter, opt), text, 256);
    return 1;
  }
  if (index == 27) {
    float parsed = 0.0f;
    if (!Document()->ParameterFromText(parameter, ReadHostText(text, 256), parsed)) {
      return -1;
    }
    TScopedCLocale locale;
    std::snprintf(text, 256, "%f", double(parsed));
    return 1;
  }
  return 0;
}

}  // namespace velmora
