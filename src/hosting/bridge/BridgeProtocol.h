#pragma once

#include <cstdint>
#include <cstring>
#include <functional>

#include "audio_io/AudioTimeInfo.h"
#include "foundation/memory/Array.h"
#include "foundation/memory/List.h"
#include "foundation/text/String.h"
#include "foundation/threads/ThreadRole.h"
#include "hosting/api/AudioPlugin.h"

namespace velmora {

class TFile;

// The wire format between a bridged plug-in's client in this process and
// its plug-in server process: three shared-memory channels, the call
// record, the audio block, the event record and the reply layouts. Both
// sides follow it byte for byte; every value is little endian, at the
// byte offsets below from the start of the channel memory or of a record.

// ---- channels
// Texts travel as UTF-16 in fields of 1024 units; a writer fills at most
// 1022 of them and ends the text with a 0.
inline constexpr int kBridgeTextUnits = 1024;
inline constexpr int kBridgeTextBytes = kBridgeTextUnits * 2;
inline constexpr int kBridgeTextMaxLength = 1022;
// The value-name list of a parameter description, in UTF-16 units.
inline constexpr int kBridgeValueNameUnits = 65536;

// The largest call record is the parameter description, which ends with
// the value-name list after call record offset 4116.
inline constexpr int64_t kBridgeCallChannelSize = 4116 + kBridgeValueNameUnits * 2;
inline constexpr int64_t kBridgeAudioChannelSize = kBridgeCallChannelSize + 16;
static_assert(kBridgeCallChannelSize == 135188 && kBridgeAudioChannelSize == 135204);

// Every block crosses in fixed slots of this many frames and channels.
inline constexpr int kBridgeMaxFrames = 256;
inline constexpr int kBridgeMaxChannels = 64;

// How long one wait on a channel lasts before the waiter checks that the
// other process still lives; the event channel waits without a limit.
inline constexpr int kBridgeCallWaitSliceMs = 10;
inline constexpr int kBridgeAudioWaitSliceMs = 1000;

// ---- the call record: at the start of the call channel, or at
// kBridgeAudioRecord of the audio channel
inline constexpr int kBridgeCallCode = 0;
// The caller's thread role (TThreadRole), -1 for none; workers count as
// the Audio role.
inline constexpr int kBridgeCallRole = 4;
// The first argument; the operations' own offsets follow.
inline constexpr int kBridgeCallArguments = 8;

enum TBridgeOperation : int32_t {
  kBridgeOpConnect = 5,
  kBridgeOpQuit = 6,
  kBridgeOpInstantiate = 16,
  kBridgeOpRelease = 18,
  kBridgeOpSetMainsActive = 21,
  kBridgeOpIdle = 31,
  kBridgeOpInfoText = 32,
  kBridgeOpParameterName = 38,
  kBridgeOpGetParameterValue = 41,
  kBridgeOpSetParameterValue = 44,
  kBridgeOpHasParameterTextConversion = 47,
  kBridgeOpParameterDisplay = 49,
  kBridgeOpSetParameterFromText = 52,
  kBridgeOpParameterValueToText = 56,
  kBridgeOpTextToParameterValue = 60,
  kBridgeOpCurrentProgram = 65,
  kBridgeOpSetProgram = 67,
  kBridgeOpCanBeAutomated = 69,
  kBridgeOpProgramName = 72,
  kBridgeOpCurrentProgramName = 73,
  kBridgeOpSetCurrentProgramName = 76,
  kBridgeOpPresetFolder = 78,
  kBridgeOpBankFolder = 79,
  kBridgeOpBankWildcard = 81,
  kBridgeOpLoadBank = 83,
  kBridgeOpSaveBank = 85,
  kBridgeOpProgramWildcard = 87,
  kBridgeOpLoadProgram = 89,
  kBridgeOpSaveProgram = 91,
  kBridgeOpBeginSetProgram = 93,
  kBridgeOpEndSetProgram = 94,
  kBridgeOpUsesChunks = 96,
  kBridgeOpGetChunk = 97,
  kBridgeOpSetChunk = 99,
  kBridgeOpNotifyLocationChanged = 105,
  kBridgeOpNotifyEnforceStereoIO = 108,
  kBridgeOpNotifyNeedsStaticProcessingBuffer = 110,
  kBridgeOpNotifyStaticBufferSize = 112,
  kBridgeOpNotifySupportsMultiProcessors = 114,
  kBridgeOpNotifyAutoSuspending = 116,
  kBridgeOpOpenEditor = 123,
  kBridgeOpCloseEditor = 124,
  kBridgeOpEditorKeyboardAccess = 128,
  kBridgeOpEditorPosition = 130,
  kBridgeOpMoveEditor = 132,
  kBridgeOpNoSoundInStop = 137,
  kBridgeOpLatency = 138,
  kBridgeOpNumInputs = 140,
  kBridgeOpInputName = 142,
  kBridgeOpInputChannels = 144,
  kBridgeOpConnectInput = 147,
  kBridgeOpNumOutputs = 149,
  kBridgeOpOutputName = 151,
  kBridgeOpOutputChannels = 153,
  kBridgeOpConnectOutput = 156,
  kBridgeOpSetSampleRate = 159,
  kBridgeOpSetBlockSize = 161,
  kBridgeOpStartProcess = 163,
  kBridgeOpStopProcess = 164,
  kBridgeOpReset = 166,
  kBridgeOpReceivesMidi = 171,
  kBridgeOpQueueMidiEvent = 176,
  kBridgeOpClearPendingMidi = 178
};

// Offsets of the operations' arguments and replies in the call record.
// Most operations use the plain slots: an int32, byte or text at 8, the
// second value at 12, the third at 16.
inline constexpr int kBridgeArg0 = 8;
inline constexpr int kBridgeArg1 = 12;
inline constexpr int kBridgeArg2 = 16;

// Operation 5's reply: the names of the event channel the server made.
inline constexpr int kBridgeConnectEventPath = 8;
inline constexpr int kBridgeConnectEventFirst = 2056;
inline constexpr int kBridgeConnectEventSecond = 4104;

// Operation 16's request.
inline constexpr int kBridgeInstantiateArchitecture = 8;
inline constexpr int kBridgeInstantiatePath = 12;
inline constexpr int kBridgeInstantiateShellName = 2060;
inline constexpr int kBridgeInstantiateActivate = 4108;
inline constexpr int kBridgeInstantiateSampleRate = 4112;
inline constexpr int kBridgeInstantiateMaxBlockSize = 4116;
inline constexpr int kBridgeInstantiateAutoSuspend = 4120;
inline constexpr int kBridgeInstantiateMultiProcessors = 4121;
// Operation 16's reply, 8212 bytes from this call record offset; its
// fields are offsets from the reply's start.
inline constexpr int kBridgeInstantiateReply = 4124;
inline constexpr int kBridgeInstantiateReplySize = 8212;
inline constexpr int kBridgeReplySuccess = 0;
inline constexpr int kBridgeReplyName = 2;
inline constexpr int kBridgeReplyVendorName = 2050;
inline constexpr int kBridgeReplyProductName = 4098;
inline constexpr int kBridgeReplyShellListPath = 6146;
inline constexpr int kBridgeReplyIsSynth = 8194;
inline constexpr int kBridgeReplyCanReplace = 8195;
inline constexpr int kBridgeReplyNumParameters = 8196;
inline constexpr int kBridgeReplyNumPrograms = 8200;
inline constexpr int kBridgeReplyEnforceStereo = 8204;
inline constexpr int kBridgeReplyAutoSuspend = 8205;
inline constexpr int kBridgeReplyMultiProcessors = 8206;
inline constexpr int kBridgeReplyOwnPrograms = 8207;
inline constexpr int kBridgeReplyOwnEditor = 8208;

// Operation 38's reply: the parameter description from call record offset
// 12; its fields are offsets from there.
inline constexpr int kBridgeParameterDescription = 12;
inline constexpr int kBridgeParameterName = 0;
inline constexpr int kBridgeParameterLabel = 2048;
inline constexpr int kBridgeParameterValue = 4096;
inline constexpr int kBridgeParameterFlags = 4100;
inline constexpr int kBridgeParameterValueNames = 4104;

// Operations 52, 56 and 60 place their second field behind a text.
inline constexpr int kBridgeSetFromTextAccepted = 2060;
inline constexpr int kBridgeValueToTextText = 16;
inline constexpr int kBridgeTextToValueIn = 2060;
inline constexpr int kBridgeTextToValueConverted = 2064;
inline constexpr int kBridgeTextToValueOut = 2068;

// Operation 176: the three MIDI bytes at 8, 9 and 10.
inline constexpr int kBridgeMidiBytes = 8;
inline constexpr int kBridgeMidiFrameOffset = 12;
inline constexpr int kBridgeMidiFlag = 16;

// Operation 123: the parent window's handle as two int32 halves, low first,
// and an argument the server passes through (this client sends 0).
// Operations 130 and 132: the window's x at 8, y at 12.
inline constexpr int kBridgeOpenEditorParent = 8;
inline constexpr int kBridgeOpenEditorArgument = 16;

// ---- the audio channel
enum TBridgeAudioRequest : int32_t { kBridgeAudioRequestCall = 0, kBridgeAudioRequestBlock = 1 };
inline constexpr int kBridgeAudioRequestKind = 0;
inline constexpr int kBridgeAudioRecord = 16;

// The audio block, from the start of the audio channel. The time
// information is a field copy of the block's TAudioTimeInfo.
inline constexpr int kBridgeBlockFlags = 16;
inline constexpr int kBridgeBlockSampleRate = 20;
inline constexpr int kBridgeBlockTimeBlockSize = 24;
inline constexpr int kBridgeBlockNanoseconds = 28;
inline constexpr int kBridgeBlockBeatPosition = 36;
inline constexpr int kBridgeBlockSamplePosition = 44;
inline constexpr int kBridgeBlockPlaying = 52;
inline constexpr int kBridgeBlockPositionJumped = 53;
inline constexpr int kBridgeBlockRenderMode = 56;
inline constexpr int kBridgeBlockTempo = 60;
inline constexpr int kBridgeBlockLinesPerBeat = 64;
inline constexpr int kBridgeBlockTicksPerLine = 68;
inline constexpr int kBridgeBlockLineFrames = 72;
inline constexpr int kBridgeBlockSignatureNumerator = 80;
inline constexpr int kBridgeBlockSignatureDenominator = 84;
inline constexpr int kBridgeBlockLoopActive = 88;
inline constexpr int kBridgeBlockLoopStart = 92;
inline constexpr int kBridgeBlockLoopEnd = 100;
inline constexpr int kBridgeBlockFrames = 108;
inline constexpr int kBridgeBlockInputCount = 112;
inline constexpr int kBridgeBlockOutputCount = 116;
inline constexpr int kBridgeBlockInputs = 128;
inline constexpr int kBridgeBlockChannelBytes = kBridgeMaxFrames * 4;
inline constexpr int kBridgeBlockOutputs =
    kBridgeBlockInputs + kBridgeMaxChannels * kBridgeBlockChannelBytes;
static_assert(kBridgeBlockOutputs == 65664);
static_assert(kBridgeBlockOutputs + kBridgeMaxChannels * kBridgeBlockChannelBytes <=
              kBridgeAudioChannelSize);

constexpr int BridgeBlockInput(int channel) {
  return kBridgeBlockInputs + kBridgeBlockChannelBytes * channel;
}
constexpr int BridgeBlockOutput(int channel) {
  return kBridgeBlockOutputs + kBridgeBlockChannelBytes * channel;
}

// ---- the event channel: the server's notifications
enum TBridgeEventType : int32_t {
  kBridgeEventParameterAutomated = 5,
  kBridgeEventDisplayChanged = 7,
  kBridgeEventProgramChanged = 8,
  kBridgeEventLatencyChanged = 9,
  kBridgeEventBusSetupChanged = 10,
  kBridgeEventEditorClicked = 12,
  kBridgeEventEditorOpened = 14,
  kBridgeEventEditorClosed = 16,
  kBridgeEventEditorKeyboardAccess = 18
};
inline constexpr int kBridgeEventType = 0;
// The client role that handles the event; -1 for the GUI role.
inline constexpr int kBridgeEventRole = 4;
inline constexpr int kBridgeEventArguments = 8;
// What the client copies of an event.
inline constexpr int kBridgeEventRecordSize = 24;

// ---- reading and writing the fields
// Unaligned, through memcpy: doubles sit at offsets like 28.
template <typename T>
void PutBridgeValue(void* memory, int offset, T value) {
  std::memcpy(static_cast<uint8_t*>(memory) + offset, &value, sizeof(T));
}
template <typename T>
T GetBridgeValue(const void* memory, int offset) {
  T value;
  std::memcpy(&value, static_cast<const uint8_t*>(memory) + offset, sizeof(T));
  return value;
}

// A text field: at most 1022 units and a 0.
void PutBridgeText(void* memory, int offset, const TString& text);
// The text up to its 0, or the whole field when it has none.
TString GetBridgeText(const void* memory, int offset);

// The value-name list of a parameter description: a count unit, then the
// names, each ended by a 0, and an empty name; 65536 units at most. The
// writer leaves out names that do not fit. The reader takes the announced
// count (negative counts 0), fills names missing from the list with
// "???", and never reads past the list's units.
void PutBridgeValueNames(void* memory, int offset, const TList<TString>& names);
TList<TString> GetBridgeValueNames(const void* memory, int offset);

// The block's time information at kBridgeBlockFlags and back, field by
// field.
void PutBridgeTimeInfo(void* channel, const TAudioTimeInfo& info);
void GetBridgeTimeInfo(const void* channel, TAudioTimeInfo& info);

// Files that cross: `write` fills a new temporary file (`extension` in the
// temporary folder). Its path, or empty with the failure's text in `error`
// and nothing left behind.
TString WriteBridgeTempFile(const TString& extension, const std::function<void(TFile&)>& write,
                            TString& error);
// Chunks cross as files: the bytes in a new ".tmp" file, as above. Either
// side refuses a chunk above the limit, whose file came from the other
// process: the memory it would take is that process's choice.
inline constexpr int64_t kBridgeMaxChunkBytes = TAudioPlugin::kMaxChunkBytes;
inline constexpr char16_t kBridgeChunkTooLarge[] =
    u"The plugin's state is larger than the 256 MB a bridged plugin may hand over";
TString WriteBridgeChunkFile(const void* data, int64_t size, TString& error);
// `read` takes a file that crossed; false with the failure's text ("Failed
// to open the file for reading" or what `read` threw).
bool ReadBridgeTempFile(const TString& path, const std::function<void(TFile&)>& read,
                        TString& error);
// The file's bytes; false with the failure's text ("Failed to open the file
// for reading", "Unexpected end of file!", kBridgeChunkTooLarge).
bool ReadBridgeChunkFile(const TString& path, TByteArray& chunk, TString& error);

// A role read from the other side: one outside -1 .. 6 counts as the GUI
// role.
TThreadRole ThreadRoleFromBridge(int32_t role);

}  // namespace velmora
