/*
 * Describes the memory layout and numbers that a plug-in and its host must agree on, with no
 * behaviour beyond one constant helper. The host calls through the function pointers in the effect
 * record, and the plug-in calls back through a host callback of the same shape. In both directions
 * an opcode decides what index, value, ptr and opt mean. Since the other side is compiled
 * separately, field order, field sizes and enum values are fixed; the static assertions catch
 * some, but not all, layout changes.
 */
#pragma once

// The binary interface of VST 2.4 plug-ins as hosts see it: the effect
// record, the opcodes both ways, events, time info, pins and speaker
// arrangements. Declared here from the published layout; names are ours.

#include <cstdint>

namespace velmora::vst {

// Declared ahead because the function types below take a pointer to the record that in turn stores
// them.
struct TEffect;

using TIntPtr = intptr_t;
using THostCallback = TIntPtr (*)(TEffect* effect, int32_t opcode, int32_t index, TIntPtr value, void* ptr,
                                  float opt);
using TDispatcherProc = TIntPtr (*)(TEffect* effect, int32_t opcode, int32_t index, TIntPtr value, void* ptr,
                                    float opt);
using TProcessProc = void (*)(TEffect* effect, float** inputs, float** outputs, int32_t frames);
using TProcessDoubleProc = void (*)(TEffect* effect, double** inputs, double** outputs, int32_t frames);
using TSetParameterProc = void (*)(TEffect* effect, int32_t index, float value);
using TGetParameterProc = float (*)(TEffect* effect, int32_t index);

// Packs four characters with the first in the highest byte: 'V', 's', 't', 'P' gives 0x56737450.
// Going through uint8_t keeps a negative char from spreading its sign bits over the bytes beside
// it.
constexpr int32_t FourCharacters(char a, char b, char c, char d) {
  return (int32_t(uint8_t(a)) << 24) | (int32_t(uint8_t(b)) << 16) | (int32_t(uint8_t(c)) << 8) | int32_t(uint8_t(d));
}

constexpr int32_t kEffectMagic = FourCharacters('V', 's', 't', 'P');

// The bytes (with the terminating zero) a host's buffer holds for each text
// call: what a plug-in may write there.
constexpr int32_t kParameterTextBytes = 8;  // parameter name, label and display
// The zero counts, so 24 leaves 23 characters of text.
constexpr int32_t kProgramNameBytes = 24;
constexpr int32_t kEffectNameBytes = 32;
constexpr int32_t kVendorTextBytes = 64;  // vendor and product strings
// This and the short label size equal the array sizes written out in TPinProperties; they have to
// agree.
constexpr int32_t kPinLabelBytes = 64;
constexpr int32_t kPinShortLabelBytes = 8;
// The version in thousands: 2400 stands for 2.4.
constexpr int32_t kVstVersion = 2400;

// The record a plug-in hands the host; 64-bit layout.
struct TEffect {
  int32_t mMagic = kEffectMagic;
  // Starts at offset 8, after four bytes of padding behind the magic, because pointers are aligned
  // to eight bytes.
  TDispatcherProc mDispatcher = nullptr;
  TProcessProc mProcess = nullptr;  // accumulating
  TSetParameterProc mSetParameter = nullptr;
  TGetParameterProc mGetParameter = nullptr;
  int32_t mNumPrograms = 0;
  int32_t mNumParams = 0;
  int32_t mNumInputs = 0;
  int32_t mNumOutputs = 0;
  // An OR of TEffectFlags bits.
  int32_t mFlags = 0;
  // Five 32-bit fields end at offset 60, so the compiler pads to 64 here. Adding or removing one
  // of them could go unnoticed in the size while the meaning of the fields shifts.
  TIntPtr mReserved1 = 0;
  TIntPtr mReserved2 = 0;
  int32_t mInitialDelay = 0;
  int32_t mRealQualities = 0;
  int32_t mOffQualities = 0;
  float mIoRatio = 1.0f;
  void* mpObject = nullptr;
  void* mpUser = nullptr;
  int32_t mUniqueId = 0;
  int32_t mVersion = 0;
  TProcessProc mProcessReplacing = nullptr;
  TProcessDoubleProc mProcessDoubleReplacing = nullptr;
  // Begins at offset 136 and fills the record up to 192 bytes. It is cleared by default.
  char mFuture[56] = {};
};

static_assert(sizeof(TEffect) == 192, "the effect record's layout is fixed");

// Bits, not successive values: a synth that can replace its outputs carries 1 << 8 | 1 << 4, which
// is 0x110. The bits between the named ones have no name here.
enum TEffectFlags : int32_t {
  kFlagHasEditor = 1 << 0,
  kFlagCanReplacing = 1 << 4,
  kFlagProgramChunks = 1 << 5,
  kFlagIsSynth = 1 << 8,
  kFlagNoSoundInStop = 1 << 9,
  kFlagCanDoubleReplacing = 1 << 12
};

// Host to plug-in.
enum TEffectOpcode : int32_t {
  // The numbers run from 0 to 79 without a gap and are written out so that an inserted line cannot
  // renumber the rest.
  kEffOpen = 0,
  kEffClose = 1,
  kEffSetProgram = 2,
  kEffGetProgram = 3,
  kEffSetProgramName = 4,
  kEffGetProgramName = 5,
  kEffGetParamLabel = 6,
  kEffGetParamDisplay = 7,
  kEffGetParamName = 8,
  kEffGetVu = 9,
  kEffSetSampleRate = 10,
  kEffSetBlockSize = 11,
  kEffMainsChanged = 12,
  kEffEditGetRect = 13,
  kEffEditOpen = 14,
  kEffEditClose = 15,
  kEffEditDraw = 16,
  kEffEditMouse = 17,
  kEffEditKey = 18,
  kEffEditIdle = 19,
  kEffEditTop = 20,
  kEffEditSleep = 21,
  kEffIdentify = 22,
  kEffGetChunk = 23,
  kEffSetChunk = 24,
  kEffProcessEvents = 25,
  kEffCanBeAutomated = 26,
  kEffString2Parameter = 27,
  kEffGetNumProgramCategories = 28,
  kEffGetProgramNameIndexed = 29,
  kEffCopyProgram = 30,
  kEffConnectInput = 31,
  kEffConnectOutput = 32,
  kEffGetInputProperties = 33,
  kEffGetOutputProperties = 34,
  kEffGetPlugCategory = 35,
  kEffGetCurrentPosition = 36,
  kEffGetDestinationBuffer = 37,
  kEffOfflineNotify = 38,
  kEffOfflinePrepare = 39,
  kEffOfflineRun = 40,
  kEffProcessVarIo = 41,
  kEffSetSpeakerArrangement = 42,
  kEffSetBlockSizeAndSampleRate = 43,
  kEffSetBypass = 44,
  kEffGetEffectName = 45,
  kEffGetErrorText = 46,
  kEffGetVendorString = 47,
  kEffGetProductString = 48,
  kEffGetVendorVersion = 49,
  kEffVendorSpecific = 50,
  kEffCanDo = 51,
  kEffGetTailSize = 52,
  kEffIdle = 53,
  kEffGetIcon = 54,
  kEffSetViewPosition = 55,
  kEffGetParameterProperties = 56,
  kEffKeysRequired = 57,
  kEffGetVstVersion = 58,
  kEffEditKeyDown = 59,
  kEffEditKeyUp = 60,
  kEffSetEditKnobMode = 61,
  kEffGetMidiProgramName = 62,
  kEffGetCurrentMidiProgram = 63,
  kEffGetMidiProgramCategory = 64,
  kEffHasMidiProgramsChanged = 65,
  kEffGetMidiKeyName = 66,
  kEffBeginSetProgram = 67,
  kEffEndSetProgram = 68,
  kEffGetSpeakerArrangement = 69,
  kEffShellGetNextPlugin = 70,
  kEffStartProcess = 71,
  kEffStopProcess = 72,
  kEffSetTotalSampleToProcess = 73,
  kEffSetPanLaw = 74,
  kEffBeginLoadBank = 75,
  kEffBeginLoadProgram = 76,
  kEffSetProcessPrecision = 77,
  kEffGetNumMidiInputChannels = 78,
  kEffGetNumMidiOutputChannels = 79
};

// Plug-in to host.
enum THostOpcode : int32_t {
  // Unlike the opcodes above these have gaps, at 5 and from 25 to 31, so a table indexed by them
  // needs entries for the holes. The two sets overlap: 23 is kEffGetChunk towards the plug-in but
  // kHostGetCurrentProcessLevel towards the host.
  kHostAutomate = 0,
  kHostVersion = 1,
  kHostCurrentId = 2,
  kHostIdle = 3,
  kHostPinConnected = 4,
  kHostWantMidi = 6,
  kHostGetTime = 7,
  kHostProcessEvents = 8,
  kHostSetTime = 9,
  kHostTempoAt = 10,
  kHostGetNumAutomatableParameters = 11,
  kHostGetParameterQuantization = 12,
  kHostIoChanged = 13,
  kHostNeedIdle = 14,
  kHostSizeWindow = 15,
  kHostGetSampleRate = 16,
  kHostGetBlockSize = 17,
  kHostGetInputLatency = 18,
  kHostGetOutputLatency = 19,
  kHostGetPreviousPlug = 20,
  kHostGetNextPlug = 21,
  kHostWillReplaceOrAccumulate = 22,
  kHostGetCurrentProcessLevel = 23,
  kHostGetAutomationState = 24,
  kHostGetVendorString = 32,
  kHostGetProductString = 33,
  kHostGetVendorVersion = 34,
  kHostVendorSpecific = 35,
  kHostSetIcon = 36,
  kHostCanDo = 37,
  kHostGetLanguage = 38,
  kHostOpenWindow = 39,
  kHostCloseWindow = 40,
  kHostGetDirectory = 41,
  kHostUpdateDisplay = 42,
  kHostBeginEdit = 43,
  kHostEndEdit = 44,
  kHostOpenFileSelector = 45,
  kHostCloseFileSelector = 46
};

// The values from 3 to 9 are not named, so a switch on a plug-in's answer needs a default.
enum TPlugCategory : int32_t {
  kPlugCategoryUnknown = 0,
  kPlugCategoryEffect = 1,
  kPlugCategorySynth = 2,
  kPlugCategoryShell = 10
};

// Level 3 has no name here, so these are not a dense range either.
enum TProcessLevel : int32_t {
  kProcessLevelUnknown = 0,
  kProcessLevelUser = 1,
  kProcessLevelRealtime = 2,
  kProcessLevelOffline = 4
};

enum TAutomationState : int32_t { kAutomationReadOnly = 2 };

enum TMidiEventFlags : int32_t { kMidiEventIsRealtime = 1 };

// Events of one block.
enum TEventType : int32_t { kMidiEventType = 1, kSysExEventType = 6 };

// The common form of an event. Read mType first, then treat the record as the matching type; the
// first four fields lie at the same offsets in TMidiEvent.
struct TEvent {
  int32_t mType;
  int32_t mByteSize;
  int32_t mDeltaFrames;
  int32_t mFlags;
  char mData[16];
};

struct TMidiEvent {
  int32_t mType;
  int32_t mByteSize;
  int32_t mDeltaFrames;
  int32_t mFlags;
  int32_t mNoteLength;
  int32_t mNoteOffset;
  // Plain char may be signed: a status of 0x90 then reads as -112, so convert to uint8_t before
  // comparing or shifting.
  char mMidiData[4];
  char mDetune;
  char mNoteOffVelocity;
  char mReserved1;
  char mReserved2;
};

// Six 32-bit fields' worth of header and note data, four MIDI bytes and four single bytes come to
// 32, the same as TEvent's 16 bytes of header and 16 of data.
static_assert(sizeof(TMidiEvent) == 32, "a MIDI event has the size of any event");

// The host's list; it really holds mNumEvents pointers.
struct TEvents {
  int32_t mNumEvents;
  TIntPtr mReserved;
  // The bound of two is nominal. The pointers start at offset 16, so a list of five events needs
  // 16 + 5 * 8 = 56 bytes, more than sizeof(TEvents).
  TEvent* mEvents[2];
};

// Much of this is optional: a field with a matching "valid" bit in mFlags means something only
// when that bit is set. The sample position and rate have no such bit.
struct TTimeInfo {
  double mSamplePos;
  double mSampleRate;
  double mNanoSeconds;
  double mPpqPos;
  double mTempo;
  double mBarStartPos;
  double mCycleStartPos;
  double mCycleEndPos;
  int32_t mTimeSigNumerator;
  int32_t mTimeSigDenominator;
  int32_t mSmpteOffset;
  int32_t mSmpteFrameRate;
  int32_t mSamplesToNextClock;
  int32_t mFlags;
};

// The low bits describe transport and automation, bits 8 to 15 tell which fields are filled.
// Playing with known tempo and musical position is 0x002 | 0x400 | 0x200 = 0x602.
enum TTimeInfoFlags : int32_t {
  kTransportChanged = 1,
  kTransportPlaying = 1 << 1,
  kTransportCycleActive = 1 << 2,
  kTransportRecording = 1 << 3,
  kAutomationWriting = 1 << 6,
  kAutomationReading = 1 << 7,
  kNanosValid = 1 << 8,
  kPpqPosValid = 1 << 9,
  kTempoValid = 1 << 10,
  kBarsValid = 1 << 11,
  kCyclePosValid = 1 << 12,
  kTimeSigValid = 1 << 13,
  kSmpteValid = 1 << 14,
  kClockValid = 1 << 15
};

// Bits that combine: an active stereo pin has the value 3.
enum TPinFlags : int32_t { kPinIsActive = 1, kPinIsStereo = 2, kPinUseSpeaker = 4 };

struct TPinProperties {
  char mLabel[64];
  int32_t mFlags;
  int32_t mArrangementType;
  char mShortLabel[8];
  char mFuture[48];
};

struct TSpeakerProperties {
  float mAzimuth;
  float mElevation;
  float mRadius;
  float mReserved;
  char mName[64];
  int32_t mType;
  char mFuture[28];
};

// Negative, so a range test from kSpeakerArrangementStereo to the last stereo-based value leaves
// out both this and mono.
constexpr int32_t kSpeakerArrangementEmpty = -1;
constexpr int32_t kSpeakerArrangementMono = 0;
constexpr int32_t kSpeakerArrangementStereo = 1;
// The arrangements built on a stereo pair: stereo up to its side and
// centre/front variants.
constexpr int32_t kSpeakerArrangementLastStereoBased = 5;

enum TSpeakerType : int32_t { kSpeakerMono = 0, kSpeakerLeft = 1, kSpeakerRight = 2 };

// The host's records may hold more speakers than the eight declared.
struct TSpeakerArrangement {
  int32_t mType;
  // This count, not the array bound below, tells how many speakers the record holds.
  int32_t mNumChannels;
  TSpeakerProperties mSpeakers[8];
};

// One file kind a plug-in's file selector offers.
struct TFileType {
  char mName[128];
  char mMacType[8];
  char mDosType[8];
  char mUnixType[8];
  char mMimeType1[128];
  char mMimeType2[128];
};

// 128 bytes of name, three types of 8 and two MIME types of 128 make 408. With char arrays only
// there is no padding, and an array of these steps by exactly that size.
static_assert(sizeof(TFileType) == 408, "a file type's layout is fixed");

enum TFileSelectCommand : int32_t {
  kFileLoad = 0,
  kFileSave = 1,
  kMultipleFilesLoad = 2,
  kDirectorySelect = 3
};

enum TFileSelectType : int32_t { kFileType = 0 };

// Who owns the answer of a file selector: the plug-in's own buffer, one
// the host allocated, or the host's list of several paths.
enum TFileSelectReserved : TIntPtr {
  kFileSelectPluginBuffer = 0,
  kFileSelectHostPath = 1,
  kFileSelectHostPaths = 2
};

// A plug-in's request for a file dialog; the host fills the return part.
struct TFileSelect {
  int32_t mCommand;
  int32_t mType;
  int32_t mMacCreator;
  int32_t mNumFileTypes;
  TFileType* mpFileTypes;
  char mTitle[1024];
  char* mpInitialPath;
  char* mpReturnPath;
  // The size of the buffer behind mpReturnPath; mNumReturnPaths below belongs to the list in
  // mpReturnMultiplePaths.
  int32_t mSizeReturnPath;
  char** mpReturnMultiplePaths;
  int32_t mNumReturnPaths;
  // Holds a TFileSelectReserved value, which whoever releases the answer has to consult.
  TIntPtr mReserved;
  char mFuture[116];
};

// The order is top, left, bottom, right, not x, y, width, height: {0, 0, 300, 400} is 400 wide and
// 300 high.
struct TEditorRect {
  int16_t mTop;
  int16_t mLeft;
  int16_t mBottom;
  int16_t mRight;
};

}  // namespace velmora::vst
