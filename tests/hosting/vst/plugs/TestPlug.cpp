// The tests' VST 2 plug-in: a gain effect or an impulse synth whose names,
// answers, pins and faults its exported control record sets. CMake builds
// it once per row of its table, each with its own entry points.

#include <xmmintrin.h>

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

#include "TestPlugControl.h"

using namespace velmora;
using namespace velmora::VelmoraTest;

namespace {

// Filled in while the library loads, before an entry point can be called. Effects read most
// settings live, but MakeEffect copies the counts, flags, delay, id and version, so a test has to
// set those before the effect is made.
TTestPlugControl sControl = [] {
  TTestPlugControl control = {};
  control.mUniqueId = vst::FourCharacters('V', 'T', 's', 't');
  control.mVersion = 2400;
  control.mCategory = vst::kPlugCategoryEffect;
  control.mFlags = vst::kFlagCanReplacing;
  control.mNumInputs = 2;
  control.mNumOutputs = 2;
  control.mNumParams = 2;
  control.mNumPrograms = 1;
  std::strcpy(control.mVendor, "Velmora Tests");
  control.mVendorAnswer = 1;
  std::strcpy(control.mEffectName, "Test Plug");
  control.mEffectNameAnswer = 1;
  control.mNamesIndexedAnswer = 1;
  control.mProgramsKeepEdits = 1;
  // Rows that plug-in servers load, where no test can reach the record.
#ifdef TEST_PLUG_FAULT_PLACE
  control.mFaultPlace = TEST_PLUG_FAULT_PLACE;
  control.mFaultKind = TEST_PLUG_FAULT_KIND;
#endif
#ifdef TEST_PLUG_CHUNK_LIE
  control.mChunkLie = TEST_PLUG_CHUNK_LIE;
  control.mFlags |= vst::kFlagProgramChunks;
#endif
#ifdef TEST_PLUG_ALLOCATE
  control.mAllocateInProcess = 1;
#endif
#ifdef TEST_PLUG_AUTOMATES
  control.mAutomateOnSet = 1;
#endif
#ifdef TEST_PLUG_SHELL
  control.mCategory = vst::kPlugCategoryShell;
  control.mShellCount = 2;
  control.mShellIds[0] = 0x53756231;
  control.mShellIds[1] = 0x53756232;
  std::strcpy(control.mShellNames[0], "Sub One");
  std::strcpy(control.mShellNames[1], "Sub Two");
#endif
  return control;
}();

// Each frame keeps a kilobyte and uses the deeper call's answer, so the
// recursion is neither folded nor turned into a loop.
__attribute__((noinline)) int Overflow(int depth) {
  volatile char frame[1024];
  frame[0] = char(depth);
  // The volatile read happens anew at each depth, so the compiler must keep a way out and cannot
  // treat the recursion as endless.
  if (*static_cast<volatile int32_t*>(&sControl.mFaultKind) != kFaultStackOverflow) {
    return frame[0];
  }
  return Overflow(depth + 1) + frame[0];
}

// Does nothing unless the record names this place, so callers can put it at the exact step where a
// fault should strike. A kind outside the listed cases returns as if no fault were set.
void Fault(int32_t place) {
  if (sControl.mFaultPlace != place) {
    return;
  }
  switch (sControl.mFaultKind) {
    case kFaultBadAccess: *static_cast<volatile int*>(nullptr) = 1; break;
    case kFaultIllegalInstruction: __builtin_trap(); break;
    case kFaultDivisionByZero: {
      // Volatile operands keep the division for run time; with plain constants the compiler could
      // work it out or drop it.
      volatile int zero = 0;
      volatile int seven = 7;
      volatile int result = seven / zero;
      (void)result;
      break;
    }
    // Throws an int, which a handler for std::exception does not catch.
    case kFaultThrow: throw 42;
    case kFaultNeverReturn:
      // pause returns once a signal handler has run, so the loop sends the thread back to waiting.
      for (;;) {
        pause();
      }
    case kFaultStackOverflow: Overflow(0); break;
    default: break;
  }
}

// Writes bytes - 1 characters, the text first and zeros after it, and leaves the last byte as it
// was. A text that fills the space is therefore terminated only if the buffer already ended in
// zero.
void Copy(void* into, const char* text, size_t bytes) {
  std::strncpy(static_cast<char*>(into), text, bytes - 1);
}

// Works because the host's pointer is the address of mEffect inside the larger record, which has
// to stay at its start.
TTestPlugEffect* Of(vst::TEffect* effect) { return reinterpret_cast<TTestPlugEffect*>(effect); }

// Bounded both by the count the effect announces and by the storage. With the default single
// program, 0 is valid and 1 is not.
bool ValidProgram(const TTestPlugEffect* self, vst::TIntPtr program) {
  return program >= 0 && program < std::min(self->mEffect.mNumPrograms, kTestPlugMaxPrograms);
}

int ProgramParams(const TTestPlugEffect* self) {
  return std::min(self->mEffect.mNumParams, kTestPlugProgramParams);
}

// The number is kept even when it is out of range, and kEffGetProgram reports it back; the
// parameters then stay as they were. A valid program overwrites just the parameters that programs
// store.
void SelectProgram(TTestPlugEffect* self, vst::TIntPtr program) {
  self->mProgram = int32_t(program);
  if (ValidProgram(self, program)) {
    std::memcpy(self->mParameters, self->mProgramValues[program],
                sizeof(float) * size_t(ProgramParams(self)));
  }
}

// With own texts switched on, an index outside the table gives an empty text rather than the
// built-in one.
const char* ParameterText(const char (*texts)[kTestPlugTextBytes], int32_t index,
                          const char* builtIn) {
  if (!sControl.mOwnParameterTexts) {
    return builtIn;
  }
  return index >= 0 && index < kTestPlugTextParams ? texts[index] : "";
}

// Both calls only query: uselocale with a zero argument and setlocale with null change nothing.
// The thread's locale and the process's are noted separately, because a host can switch one
// without the other. Reading and setting a chunk both overwrite the last note.
void NoteChunkLocale() {
  const locale_t thread = uselocale(locale_t(0));
  const char* name =
      thread == LC_GLOBAL_LOCALE ? "global" : nl_langinfo_l(_NL_LOCALE_NAME(LC_NUMERIC), thread);
  Copy(sControl.mChunkThreadNumeric, name, sizeof(sControl.mChunkThreadNumeric));
  Copy(sControl.mChunkProcessNumeric, setlocale(LC_NUMERIC, nullptr),
       sizeof(sControl.mChunkProcessNumeric));
}

// What a lying plug-in hands out: 16 true bytes from the heap (freed when
// the effect closes) and a size of its choice.
vst::TIntPtr LyingChunk(TTestPlugEffect* self, void** data) {
  // Allocated once per effect and reused, so repeated requests hand out the same address until the
  // effect closes.
  if (!self->mpLyingChunk) {
    self->mpLyingChunk = static_cast<uint8_t*>(std::malloc(16));
  }
  std::memset(self->mpLyingChunk, 0x5a, 16);
  *data = self->mpLyingChunk;
  switch (sControl.mChunkLie) {
    case kChunkHugeOverSmallBuffer: return vst::TIntPtr(0x7fffffff);
    case kChunkNegativeSize: return vst::TIntPtr(-1);
    // The size is 4294967312; cut to 32 bits it would read as a believable 16.
    case kChunkBeyond32Bits: return vst::TIntPtr((int64_t(1) << 32) + 16);
    case kChunkPastMappedMemory: {
      // Maps two pages and bars access to the second, then points 16 bytes before the border.
      // Those 16 bytes can be read and the next one faults, although the answer claims 65536. The
      // mapping is made once and shared by later calls.
      static uint8_t* spPages = [] {
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        auto* pages = static_cast<uint8_t*>(
            mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        mprotect(pages + page, page, PROT_NONE);
        return pages + page - 16;
      }();
      *data = spPages;
      return vst::TIntPtr(64 * 1024);
    }
    default: return 0;
  }
}

// The current program (index 1) or all of them (0).
vst::TIntPtr GetChunk(TTestPlugEffect* self, int32_t index, void** data) {
  // The chunk is the 4-byte magic followed by one name and value block per program. It is built in
  // the effect's own buffer, so the next request overwrites it. If the current program is out of
  // range, index 1 yields the magic alone, 4 bytes.
  NoteChunkLocale();
  const int first = index == 0 ? 0 : self->mProgram;
  const int count = index == 0 ? std::min(self->mEffect.mNumPrograms, kTestPlugMaxPrograms)
                               : (ValidProgram(self, self->mProgram) ? 1 : 0);
  std::memcpy(self->mChunk, &kTestPlugChunkMagic, 4);
  uint8_t* at = self->mChunk + 4;
  for (int program = first; program < first + count; ++program) {
    std::memcpy(at, self->mProgramNames[program], kTestPlugNameBytes);
    std::memcpy(at + kTestPlugNameBytes, self->mProgramValues[program], 4 * kTestPlugProgramParams);
    at += kTestPlugChunkProgramBytes;
  }
  *data = self->mChunk;
  if (sControl.mChunkLie != kChunkTrue) {
    return LyingChunk(self, data);
  }
  // With mChunkSizeZero the data pointer is still set and only the size says there is nothing.
  return sControl.mChunkSizeZero ? 0 : at - self->mChunk;
}

vst::TIntPtr SetChunk(TTestPlugEffect* self, int32_t index, vst::TIntPtr size, const void* data) {
  NoteChunkLocale();
  // The call is noted before the data is checked, so a test also sees chunks that are refused.
  ++self->mSetChunkCalls;
  self->mLastSetChunkIndex = index;
  self->mLastSetChunkSize = int32_t(size);
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  // The size test comes first, so that a chunk shorter than the magic is refused without reading
  // it.
  if (size < 4 || std::memcmp(bytes, &kTestPlugChunkMagic, 4) != 0) {
    return 0;
  }
  // The division drops an incomplete block at the end. Blocks go to consecutive programs and stop
  // at the last valid one: three blocks at current program 2 of 4 fill programs 2 and 3.
  const int count = int((size - 4) / kTestPlugChunkProgramBytes);
  const int first = index == 0 ? 0 : self->mProgram;
  for (int i = 0; i < count && ValidProgram(self, first + i); ++i) {
    const uint8_t* at = bytes + 4 + i * kTestPlugChunkProgramBytes;
    std::memcpy(self->mProgramNames[first + i], at, kTestPlugNameBytes);
    self->mProgramNames[first + i][kTestPlugNameBytes - 1] = 0;
    std::memcpy(self->mProgramValues[first + i], at + kTestPlugNameBytes,
                4 * kTestPlugProgramParams);
  }
  // Selecting the current program again brings the live parameters in line with the values just
  // loaded.
  SelectProgram(self, self->mProgram);
  return 1;
}

vst::TIntPtr Dispatcher(vst::TEffect* effect, int32_t opcode, int32_t index, vst::TIntPtr value,
                        void* ptr, float opt) {
  TTestPlugEffect* self = Of(effect);
  // Logged before the opcode is handled, so a call that faults still shows up. Once the log is
  // full, later opcodes are dropped until the count is reset.
  if (sControl.mOpcodeCount < kTestPlugLogSize) {
    sControl.mOpcodes[sControl.mOpcodeCount++] = opcode;
  }
  switch (opcode) {
    case vst::kEffOpen: Fault(kPlaceOpen); return 0;
    case vst::kEffClose:
#ifndef TEST_PLUG_BAD_MAGIC
      // The lying chunk lives until here, so it has to be freed before the effect that holds its
      // pointer.
      std::free(self->mpLyingChunk);
      delete self;
#endif
      return 0;
    case vst::kEffSetProgram: SelectProgram(self, value); return 0;
    case vst::kEffGetProgram: return self->mProgram;
    case vst::kEffSetProgramName:
      if (ValidProgram(self, self->mProgram)) {
        Copy(self->mProgramNames[self->mProgram], static_cast<const char*>(ptr),
             kTestPlugNameBytes);
      }
      return 0;
    case vst::kEffGetProgramName:
      if (ValidProgram(self, self->mProgram)) {
        Copy(ptr, self->mProgramNames[self->mProgram], kTestPlugNameBytes);
      }
      return 0;
    case vst::kEffGetProgramNameIndexed:
      if (!sControl.mNamesIndexedAnswer || !ValidProgram(self, index)) {
        return 0;
      }
      Copy(ptr, self->mProgramNames[index], kTestPlugNameBytes);
      return 1;
    case vst::kEffGetParamName:
      Copy(ptr, ParameterText(sControl.mParameterNames, index, index == 0 ? "Gain" : ""),
           kTestPlugTextBytes);
      return 0;
    case vst::kEffGetParamLabel:
      Copy(ptr, ParameterText(sControl.mParameterLabels, index, index == 0 ? "Unknown" : "dB"),
           kTestPlugTextBytes);
      return 0;
    case vst::kEffGetParamDisplay:
      Copy(ptr, ParameterText(sControl.mParameterDisplays, index, ""), kTestPlugTextBytes);
      return 0;
    case vst::kEffGetChunk: return GetChunk(self, index, static_cast<void**>(ptr));
    case vst::kEffSetChunk: return SetChunk(self, index, value, ptr);
    case vst::kEffVendorSpecific:
      // Here index carries the opcode being asked about and opt the value: 0.5 becomes "0.500
      // units". The buffer must hold 256 bytes, and the answer comes from the record whether or
      // not a text was written.
      if (index == vst::kEffGetParamDisplay && ptr) {
        std::snprintf(static_cast<char*>(ptr), 256, "%.3f units", double(opt));
      } else if (index == vst::kEffString2Parameter && ptr) {
        // The same buffer carries the question and the reply, so the input is saved before the
        // reply replaces it. Clearing all 256 bytes first makes sure the reply is terminated.
        Copy(sControl.mLastTextToValueInput, static_cast<const char*>(ptr),
             sizeof(sControl.mLastTextToValueInput));
        if (sControl.mTextToValue[0] != 0) {
          std::memset(ptr, 0, 256);
          Copy(ptr, sControl.mTextToValue, 256);
        }
      }
      return sControl.mVendorSpecificAnswer;
    case vst::kEffSetSampleRate: self->mSampleRate = opt; return 0;
    case vst::kEffSetBlockSize: self->mBlockSize = int32_t(value); return 0;
    case vst::kEffMainsChanged: self->mMainsOn = int32_t(value); return 0;
    case vst::kEffProcessEvents: {
      const vst::TEvents* events = static_cast<const vst::TEvents*>(ptr);
      ++self->mEventBlocks;
      // Events are copied into the effect, so tests can look at them after the call. They pile up
      // over blocks, and those beyond the storage are dropped while mEventBlocks keeps counting.
      for (int i = 0; i < events->mNumEvents && self->mEventCount < kTestPlugMaxEvents; ++i) {
        const vst::TMidiEvent* midi = reinterpret_cast<const vst::TMidiEvent*>(events->mEvents[i]);
        self->mEvents[self->mEventCount++] = {midi->mDeltaFrames, uint8_t(midi->mMidiData[0]),
                                              uint8_t(midi->mMidiData[1]),
                                              uint8_t(midi->mMidiData[2]), midi->mFlags};
      }
      return 1;
    }
    case vst::kEffGetInputProperties:
    case vst::kEffGetOutputProperties: {
      if (sControl.mPins == kPinsNone) {
        return 0;
      }
      vst::TPinProperties* pin = static_cast<vst::TPinProperties*>(ptr);
      pin->mFlags = vst::kPinIsActive | vst::kPinIsStereo;
      const char* label =
          sControl.mPins == kPinsOutOut ? "Out" : (index % 2 == 0 ? "Main L" : "Main R");
      Copy(pin->mLabel, label, sizeof(pin->mLabel));
      return 1;
    }
    case vst::kEffGetPlugCategory: return sControl.mCategory;
    case vst::kEffSetSpeakerArrangement: {
      ++self->mArrangementCalls;
      const auto* input = reinterpret_cast<const vst::TSpeakerArrangement*>(value);
      const auto* output = static_cast<const vst::TSpeakerArrangement*>(ptr);
      // The input arrangement arrives in value and the output one in ptr; a null pointer is
      // recorded as -2.
      self->mInputArrangementType = input ? input->mType : -2;
      self->mOutputArrangementType = output ? output->mType : -2;
      self->mOutputArrangementChannels = output ? output->mNumChannels : -2;
      return 1;
    }
    case vst::kEffGetEffectName:
      Copy(ptr, sControl.mEffectName, vst::kEffectNameBytes);
      return sControl.mEffectNameAnswer;
    case vst::kEffGetVendorString:
      if (sControl.mVendorFill != 0) {
        // Writes exactly this many characters and no terminating zero, and answers 1 whatever
        // mVendorAnswer holds.
        std::memset(ptr, 'v', size_t(sControl.mVendorFill));
        return 1;
      }
      Copy(ptr, sControl.mVendor, vst::kVendorTextBytes);
      return sControl.mVendorAnswer;
    case vst::kEffCanDo:
      return ptr && std::strcmp(static_cast<const char*>(ptr), "receiveVstMidiEvent") == 0
                 ? sControl.mCanDoMidi
                 : 0;
    case vst::kEffIdle: return 1;
    case vst::kEffGetVstVersion: return sControl.mVersion;
    case vst::kEffShellGetNextPlugin: {
      // Hands out one sub-plug-in per call, then 0, and starts over. With two entries the answers
      // are first id, second id, 0, first id. The position belongs to the thread, not the effect,
      // so a listing broken off halfway resumes there.
      static thread_local int next = 0;
      if (next >= sControl.mShellCount) {
        next = 0;
        return 0;
      }
      Copy(ptr, sControl.mShellNames[next], vst::kEffectNameBytes);
      return sControl.mShellIds[next++];
    }
    default: return 0;
  }
}

void SetParameter(vst::TEffect* effect, int32_t index, float value) {
  Fault(kPlaceSetParameter);
  TTestPlugEffect* self = Of(effect);
  // The mask wraps the index into 0 to 127, so 128 lands on 0.
  self->mParameters[index & 127] = value;
  if (sControl.mAutomateOnSet && index == 1) {
    // Calls the host back from within its own call, once the live value is stored but before the
    // program's copy is updated.
    self->mpHost(effect, vst::kHostAutomate, 0, 0, nullptr, value);
  }
  if (sControl.mProgramsKeepEdits && ValidProgram(self, self->mProgram) &&
      index < kTestPlugProgramParams) {
    self->mProgramValues[self->mProgram][index] = value;
  }
}

float GetParameter(vst::TEffect* effect, int32_t index) {
  Fault(kPlaceGetParameter);
  return Of(effect)->mParameters[index & 127];
}

void Render(vst::TEffect* effect, float** inputs, float** outputs, int32_t frames,
            bool accumulate) {
  TTestPlugEffect* self = Of(effect);
  // Read first, before this call can change it, so the record shows the floating-point control
  // state the host set up.
  self->mMxcsrAtProcess = _mm_getcsr();
  ++self->mProcessCalls;
  // A null-effect question, as some plug-ins ask from their process call.
  self->mProcessBlockSizeAnswer =
      self->mpHost(nullptr, vst::kHostGetBlockSize, 0, 0, nullptr, 0.0f);
  if (sControl.mAllocateInProcess) {
    // The volatile pointer keeps the compiler from removing the unused allocation.
    void* volatile block = std::malloc(64);
    std::free(block);
  }
  if (sControl.mProcessMxcsr != 0) {
    // Not restored on return, so a host that needs its own state has to set it again.
    _mm_setcsr(sControl.mProcessMxcsr);
  }
  // Half-written output before a fault shows whether the host clears it.
  for (int c = 0; c < effect->mNumOutputs; ++c) {
    for (int i = 0; i < frames; ++i) {
      // When accumulating, the marker is added here and subtracted below: an output of 0.5 becomes
      // 0.75, then 0.5 plus the input.
      outputs[c][i] = accumulate ? outputs[c][i] + 0.25f : 0.25f;
    }
  }
  if (sControl.mOutputsAtProcessFault != 0 && sControl.mFaultPlace == kPlaceProcess) {
    // Changed only just before the fault, so the host passed buffers for the old count and finds
    // another one afterwards.
    effect->mNumOutputs = sControl.mOutputsAtProcessFault;
  }
  Fault(kPlaceProcess);
  // The default parameter of 0.5 means unity gain; 0.25 halves the input. An output without a
  // matching input gets silence, or keeps its content when accumulating.
  const float gain = 2.0f * self->mParameters[0];
  for (int c = 0; c < effect->mNumOutputs; ++c) {
    for (int i = 0; i < frames; ++i) {
      const float in = c < effect->mNumInputs ? inputs[c][i] * gain : 0.0f;
      outputs[c][i] = accumulate ? outputs[c][i] - 0.25f + in : in;
    }
  }
}

void ProcessReplacing(vst::TEffect* effect, float** inputs, float** outputs, int32_t frames) {
  Render(effect, inputs, outputs, frames, false);
}

void ProcessAccumulating(vst::TEffect* effect, float** inputs, float** outputs, int32_t frames) {
  Render(effect, inputs, outputs, frames, true);
}

vst::TEffect* MakeEffect(vst::THostCallback host) {
  // Counted before the fault, so entries that fail are included.
  ++sControl.mEffectsMade;
  Fault(kPlaceEntry);
#ifdef TEST_PLUG_NULL_EFFECT
  return nullptr;
#endif
#ifdef TEST_PLUG_BAD_MAGIC
  // Never closed by a host: no heap.
  static TTestPlugEffect sUnclosed;
  // There is a single static effect in this build, and each entry call resets it.
  sUnclosed = {};
  TTestPlugEffect* self = &sUnclosed;
#else
  TTestPlugEffect* self = new TTestPlugEffect();
#endif
  // Set before the effect is handed out, since Render and SetParameter call through it.
  self->mpHost = host;
  vst::TEffect& effect = self->mEffect;
#ifdef TEST_PLUG_BAD_MAGIC
  effect.mMagic = vst::FourCharacters('V', 's', 't', 'Q');
#endif
  effect.mDispatcher = &Dispatcher;
  effect.mProcess = &ProcessAccumulating;
  effect.mProcessReplacing = &ProcessReplacing;
  effect.mSetParameter = &SetParameter;
  effect.mGetParameter = &GetParameter;
  effect.mNumPrograms = sControl.mNumPrograms;
  effect.mNumParams = sControl.mNumParams;
  effect.mNumInputs = sControl.mNumInputs;
  effect.mNumOutputs = sControl.mNumOutputs;
  effect.mFlags = sControl.mFlags;
  effect.mInitialDelay = sControl.mInitialDelay;
  effect.mUniqueId = sControl.mUniqueId;
  effect.mVersion = sControl.mVersion;
  // Program 0 is a gain of 1; the others differ in every value.
  for (int program = 0; program < kTestPlugMaxPrograms; ++program) {
    std::snprintf(self->mProgramNames[program], kTestPlugNameBytes, "Program %d", program + 1);
    for (int i = 0; i < kTestPlugProgramParams; ++i) {
      // Program 2, value 3 is 0.10 + 0.03 = 0.13, so a test can tell from a value which program it
      // came from.
      self->mProgramValues[program][i] =
          program == 0 ? (i == 0 ? 0.5f : 0.0f) : 0.05f * float(program) + 0.01f * float(i);
    }
  }
  std::memcpy(self->mParameters, self->mProgramValues[0], sizeof(self->mProgramValues[0]));
  // The host knows this effect only from the answer: ask with none.
  host(nullptr, vst::kHostVersion, 0, 0, nullptr, 0.0f);
  if (sControl.mAskHostInEntry) {
    // Asked while the host has not yet received the effect; the answer is kept apart from the one
    // Render gets.
    self->mEntryBlockSizeAnswer = host(nullptr, vst::kHostGetBlockSize, 0, 0, nullptr, 0.0f);
  }
  return &effect;
}

}  // namespace

extern "C" {

// C linkage gives the plain name that dlsym looks up. The caller gets the live record, not a copy,
// so changes apply to the effects already running.
__attribute__((visibility("default"))) TTestPlugControl* VelmoraTestPlugControl() {
  return &sControl;
}

#if TEST_PLUG_ENTRY == 0
__attribute__((visibility("default"))) vst::TEffect* VSTPluginMain(vst::THostCallback host) {
  return MakeEffect(host);
}
#elif TEST_PLUG_ENTRY == 1
// The old entry's name, which C++ keeps for the program's own main.
__attribute__((visibility("default"))) vst::TEffect* OldEntry(vst::THostCallback host) __asm__(
    "main");
// Does the same as the current entry, so a host that finds either name gets an identical effect.
vst::TEffect* OldEntry(vst::THostCallback host) { return MakeEffect(host); }
#else
// In this build no entry point makes an effect; besides the control getter, a host finds just this
// function.
__attribute__((visibility("default"))) int JBridgeBootstrap() { return 0; }
#endif
}
