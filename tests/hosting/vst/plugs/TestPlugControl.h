#pragma once

// What the tests' VST 2 plug-in library does, set through its exported
// control record before the host opens it, and what it saw. Shared by the
// library and the tests; plain C layout.

#include <cstdint>

#include "platform/vst/VstAbi.h"

namespace velmora::VelmoraTest {

enum TTestPlugFault : int32_t {
  kNoFault = 0,
  kFaultBadAccess = 1,
  kFaultIllegalInstruction = 2,
  kFaultDivisionByZero = 3,
  kFaultThrow = 4,
  // The call never returns (only for plug-in servers, which get killed).
  kFaultNeverReturn = 5,
  // The call recurses until its thread's stack runs out.
  kFaultStackOverflow = 6
};

enum TTestPlugPlace : int32_t {
  kPlaceNone = 0,
  kPlaceEntry = 1,
  kPlaceOpen = 2,
  kPlaceGetParameter = 3,
  kPlaceProcess = 4,
  kPlaceSetParameter = 5
};

// How effGetChunk lies about the size of what it hands out.
enum TTestPlugChunkLie : int32_t {
  kChunkTrue = 0,
  // 2^31 - 1 bytes over a buffer of 16 from the heap.
  kChunkHugeOverSmallBuffer = 1,
  // A negative size.
  kChunkNegativeSize = 2,
  // 64 KiB over 16 bytes at the end of a page no page follows.
  kChunkPastMappedMemory = 3,
  // A size that fits no 32-bit count (2^32 + 16).
  kChunkBeyond32Bits = 4
};

enum TTestPlugPins : int32_t { kPinsNone = 0, kPinsMainLeftRight = 1, kPinsOutOut = 2 };

constexpr int kTestPlugLogSize = 256;
constexpr int kTestPlugMaxShellIds = 8;
constexpr int kTestPlugMaxEvents = 1024;
constexpr int kTestPlugTextParams = 8;
constexpr int kTestPlugTextBytes = 48;
constexpr int kTestPlugMaxPrograms = 16;
// Parameters a program keeps; the rest are shared.
constexpr int kTestPlugProgramParams = 16;
constexpr int kTestPlugNameBytes = 32;
// A chunk: this word, then the name and values of each program it holds.
constexpr int32_t kTestPlugChunkMagic = 0x54504348;
constexpr int kTestPlugChunkProgramBytes = kTestPlugNameBytes + 4 * kTestPlugProgramParams;

// Set before the entry point runs; read by every effect the library makes.
struct TTestPlugControl {
  int32_t mUniqueId;
  int32_t mVersion;
  int32_t mCategory;
  int32_t mFlags;
  int32_t mNumInputs;
  int32_t mNumOutputs;
  int32_t mNumParams;
  int32_t mNumPrograms;
  int32_t mInitialDelay;
  char mVendor[64];
  int32_t mVendorAnswer;  // what effGetVendorString returns
  char mEffectName[64];
  int32_t mEffectNameAnswer;
  int32_t mCanDoMidi;  // answer to "receiveVstMidiEvent"
  int32_t mFaultPlace;
  int32_t mFaultKind;
  int32_t mAllocateInProcess;
  uint32_t mProcessMxcsr;  // set by the process call when not 0
  int32_t mOutputsAtProcessFault;  // the record's output count just before it, when not 0
  int32_t mVendorFill;             // when not 0: the vendor text is this many 'v's, no zero
  int32_t mPins;
  int32_t mShellIds[kTestPlugMaxShellIds];
  char mShellNames[kTestPlugMaxShellIds][32];
  int32_t mShellCount;
  // The entry point asks the host for the block size with a null effect.
  int32_t mAskHostInEntry;
  // Every dispatcher opcode of every effect, in order.
  int32_t mOpcodes[kTestPlugLogSize];
  int32_t mOpcodeCount;
  int32_t mEffectsMade;
  // When not 0, the parameters' names, labels and value texts are these
  // (empty beyond them).
  int32_t mOwnParameterTexts;
  char mParameterNames[kTestPlugTextParams][kTestPlugTextBytes];
  char mParameterLabels[kTestPlugTextParams][kTestPlugTextBytes];
  char mParameterDisplays[kTestPlugTextParams][kTestPlugTextBytes];
  // effVendorSpecific 7 and 27: the answer; 7 writes "%.3f units" of the
  // value, 27 writes this text over the host's when it is not empty.
  int32_t mVendorSpecificAnswer;
  char mTextToValue[kTestPlugTextBytes];
  char mLastTextToValueInput[256];
  // What effGetProgramNameIndexed answers; 1 as built.
  int32_t mNamesIndexedAnswer;
  // 1 as built: parameter changes go into the current program; 0: a
  // program switch drops them.
  int32_t mProgramsKeepEdits;
  // effGetChunk answers size 0 (with its address).
  int32_t mChunkSizeZero;
  // The locale names the last chunk call saw: its thread's numeric
  // category ("global" when the thread follows the process) and the
  // process's.
  char mChunkThreadNumeric[32];
  char mChunkProcessNumeric[32];
  // Setting parameter 1 reports parameter 0 as changed by the plug-in,
  // with the same value.
  int32_t mAutomateOnSet;
  // TTestPlugChunkLie.
  int32_t mChunkLie;
};

struct TTestPlugEvent {
  int32_t mDeltaFrames;
  uint8_t mStatus;
  uint8_t mData1;
  uint8_t mData2;
  int32_t mFlags;
};

// One effect: the record the host sees first, then the library's state.
struct TTestPlugEffect {
  vst::TEffect mEffect;
  vst::THostCallback mpHost;
  float mParameters[128];
  int32_t mProgram;
  float mSampleRate;
  int32_t mBlockSize;
  int32_t mMainsOn;
  uint32_t mMxcsrAtProcess;
  int32_t mProcessCalls;
  vst::TIntPtr mEntryBlockSizeAnswer;
  vst::TIntPtr mProcessBlockSizeAnswer;
  TTestPlugEvent mEvents[kTestPlugMaxEvents];
  int32_t mEventCount;
  int32_t mEventBlocks;
  // The speaker arrangement the host proposed.
  int32_t mInputArrangementType;
  int32_t mOutputArrangementType;
  int32_t mOutputArrangementChannels;
  int32_t mArrangementCalls;
  char mProgramNames[kTestPlugMaxPrograms][kTestPlugNameBytes];
  float mProgramValues[kTestPlugMaxPrograms][kTestPlugProgramParams];
  // What effGetChunk hands out.
  uint8_t mChunk[4 + kTestPlugMaxPrograms * kTestPlugChunkProgramBytes];
  int32_t mSetChunkCalls;
  int32_t mLastSetChunkIndex;
  int32_t mLastSetChunkSize;
  // What a chunk that lies about its size hands out.
  uint8_t* mpLyingChunk;
};

using TTestPlugControlGetter = TTestPlugControl* (*)();
constexpr const char* kTestPlugControlSymbol = "VelmoraTestPlugControl";

}  // namespace velmora::VelmoraTest
