/*
 * Tests the client end of the plug-in bridge against a server that runs as threads of the test
 * process. A test sets the replies or faults, loads a plug-in, which starts a server and connects
 * its channels, then calls it and checks the caller's result along with the request bytes the
 * server recorded. Calls from the GUI, File and MIDI roles travel on the call channel, while audio
 * blocks and calls from the Audio role use the audio channel. Messages and notices queued for the
 * GUI role take effect in RunGuiCommands(), so it has to run before they are checked.
 */
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "foundation/threads/ThreadCommunicator.h"
#include "hosting/bridge/BridgeTestSupport.h"
#include "support/AllocationCounter.h"
#include "support/RealtimeExpectations.h"
#include "support/RealtimeProbe.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using VelmoraTest::IntAt;
using VelmoraTest::PipeNameExists;
using VelmoraTest::TBridgeBlock;
using VelmoraTest::TBridgeTest;
using VelmoraTest::Text;
using VelmoraTest::TFakeBridgeServer;
using VelmoraTest::TRoleThread;
using VelmoraTest::Utf8;
using TRequest = TFakeBridgeServer::TRequest;

// Reads the text field at a byte offset of a call record and converts it, so that requests compare
// with plain literals. The result is a copy and stays valid after the request is gone.
std::string TextAt(const uint8_t* record, int offset) {
  return Utf8(GetBridgeText(record, offset));
}
float FloatAt(const uint8_t* record, int offset) { return GetBridgeValue<float>(record, offset); }

// What follows the name and the place in a crash report, hence the leading space: "'X' in track
// 03" and then " crashed, ...". The tests compare the whole message, so the wording must match the
// client's letter by letter.
const char kCrashTail[] =
    " crashed, or is no longer responding.\n\nVelmora Plexa and other plugins are not affected, "
    "but Velmora Plexa can no longer access it and thus also not save it's actual state with "
    "the song.\n\nIt's most likely that this is a bug in the plugin, so please report this "
    "problem to the authors of this plugin in order to get the problem fixed.";

// The plug-in's output buses as each notice of a bus change finds them.
class TBusNoticeReader : public TGuiObject {
 public:
  // Keeps a reference, so the plug-in has to outlive the reader. The tests ensure this by
  // declaring the reader after the plug-in's pointer.
  explicit TBusNoticeReader(TAudioPlugin& plugin) : mPlugin(plugin) {
    plugin.BusSetupChangedObservable().AddObserver(this, &TBusNoticeReader::Heard);
  }
  // Asks for the bus count inside the notice itself, which shows whether the old or the new buses
  // are visible at that moment. A kind other than kNotifyBeforeChange counts as after the change,
  // and a later notice overwrites an earlier one.
  void Heard(TObservable*, TNotificationKind kind) {
    (kind == kNotifyBeforeChange ? mBefore : mAfter) = mPlugin.NumOutputs();
  }
  TAudioPlugin& mPlugin;
  // -1 stands for "no notice yet", a value that a real bus count can't take.
  int mBefore = -1;
  int mAfter = -1;
};

// Handlers run on the server's threads while the test thread waits in a call. A local captured by
// reference must therefore live until the last request that can reach its handler has been served.
class RemoteAudioPluginTest : public TBridgeTest {
 protected:
  // Replies to an operation with what `reply` writes.
  void Reply(int32_t code, std::function<void(uint8_t*)> reply) {
    // Holds its own copy of `reply`, since the handler outlives this function's argument.
    // Returning true sends the answer, and a second Reply() for the same code replaces the first.
    mServer.mHandlers[code] = [reply](const TRequest&, uint8_t* record) {
      reply(record);
      return true;
    };
  }
  // An operation that never gets its answer.
  void NeverAnswer(int32_t code) {
    // False leaves the request recorded but unanswered, so the caller comes back only through its
    // deadline or the end of the server.
    mServer.mHandlers[code] = [](const TRequest&, uint8_t*) { return false; };
  }
  // Counts since the test began, over all servers started in it, including what loading asks by
  // itself. Tests that load first therefore take a count beforehand and compare the difference.
  // Code -1 counts audio blocks.
  int Count(int32_t code) const {
    const std::vector<int32_t> codes = mServer.Codes();
    return int(std::count(codes.begin(), codes.end(), code));
  }
  // One block of the plug-in's channel counts on an Audio-role thread.
  void Block(TRemoteAudioPlugin& plugin, TBridgeBlock& block, int frames) {
    // The callers read the outputs as soon as this returns, so the block has to be finished by
    // then; `block` is captured by reference for the same reason.
    OnAudioThread([&] {
      plugin.ProcessBlock(block.mInputPointers.data(), block.mOutputPointers.data(),
                          TAudioTimeInfo(), frames);
    });
  }
  // Matches a fragment that does not depend on the plug-in's name or place, so reports for
  // different plug-ins are counted together.
  int ShownCrashReports() { return mMessages.Count("crashed, or is no longer responding"); }
  // The errors shown, without the host's information lines.
  std::vector<std::string> Errors() const {
    std::vector<std::string> errors;
    for (const std::string& line : mMessages.mShown) {
      // Searching backwards from position 0 can match at the start only, which makes this a test
      // for the prefix: "2: Internal Error" is kept, a line with "2: " further on is not.
      if (line.rfind("2: ", 0) == 0) errors.push_back(line);
    }
    return errors;
  }
};

// ---- start, layouts and operations

TEST_F(RemoteAudioPluginTest, StartPassesTheChannelsAndReadsTheInstantiateReply) {
  // Synth, replacing, editor and output buses are set away from the fake's defaults, so that a
  // client which ignored the reply and kept its own defaults would fail below.
  mServer.mPlugin.mIsSynth = true;
  mServer.mPlugin.mCanReplace = false;
  mServer.mPlugin.mOwnPrograms = true;
  mServer.mPlugin.mOwnEditor = true;
  mServer.mPlugin.mOutputBuses = {2, 1};
  const TPtr<TRemoteAudioPlugin> plugin = Load();
  ASSERT_TRUE(plugin);

  const std::vector<std::string> arguments = mServer.Arguments();
  // One process id and two channels of three names each: 1 + 2 * 3 = 7. The id is the client's
  // own, which lets the server know whom it belongs to.
  ASSERT_EQ(arguments.size(), 7u);
  EXPECT_EQ(arguments[0], std::to_string(getpid()));
  const TProcessPipeName call = plugin->CallChannelName();
  const TProcessPipeName audio = plugin->AudioChannelName();
  EXPECT_EQ(arguments[1], Utf8(call.mPath));
  EXPECT_EQ(arguments[2], Utf8(call.mFirstEvent));
  EXPECT_EQ(arguments[3], Utf8(call.mSecondEvent));
  EXPECT_EQ(arguments[4], Utf8(audio.mPath));
  EXPECT_EQ(arguments[5], Utf8(audio.mFirstEvent));
  EXPECT_EQ(arguments[6], Utf8(audio.mSecondEvent));
  EXPECT_EQ(mServer.CallChannelSize(), 135188);
  // The audio channel is 16 bytes larger than the call channel, 135204 - 135188, because a call
  // record on it starts at offset 16, behind the channel's own head.
  EXPECT_EQ(mServer.AudioChannelSize(), 135204);

  const std::vector<int32_t> codes = mServer.Codes();
  ASSERT_GE(codes.size(), 2u);
  // Connecting has to be the very first request, as the event channel is made by the server and
  // the client must have it before a plug-in can report anything.
  EXPECT_EQ(codes[0], kBridgeOpConnect);
  EXPECT_EQ(codes[1], kBridgeOpInstantiate);
  const TRequest instantiate = mServer.Last(kBridgeOpInstantiate);
  const uint8_t* record = instantiate.Record();
  // The caller's role follows the code in a record, and arguments start at 8. A text field takes
  // 2048 bytes, so the path at 12 is followed by the next text at 12 + 2048 = 2060 and by the
  // numbers from 2060 + 2048 = 4108 on.
  EXPECT_EQ(IntAt(record, 4), kThreadRoleGui);
  EXPECT_EQ(IntAt(record, 8), kPluginArchitectureVst);
  EXPECT_EQ(TextAt(record, 12), "/p/Fake.so");
  EXPECT_EQ(TextAt(record, 2060), "");
  EXPECT_EQ(IntAt(record, 4108), 1);
  EXPECT_EQ(IntAt(record, 4112), 48000);
  EXPECT_EQ(IntAt(record, 4116), 256);
  EXPECT_EQ(record[4120], 1);
  EXPECT_EQ(record[4121], 1);

  EXPECT_TRUE(plugin->IsBridged());
  EXPECT_EQ(Utf8(plugin->Name()), "Fake");
  // The text the fake calls mVendor is what the client shows as the display name; the crash
  // reports below use it as well.
  EXPECT_EQ(Utf8(plugin->DisplayName()), "Maker: Fake");
  EXPECT_EQ(Utf8(plugin->ProductName()), "Fake Product");
  EXPECT_TRUE(plugin->IsSynth());
  EXPECT_FALSE(plugin->CanReplaceUnlessSynth());
  EXPECT_EQ(plugin->NumParameters(), 4);
  EXPECT_EQ(plugin->NumPrograms(), 2);
  EXPECT_TRUE(plugin->ProvidesPrograms());
  EXPECT_TRUE(plugin->HasEditor());
  EXPECT_NE(plugin->Editor(), nullptr);
  EXPECT_EQ(plugin->CachedParameterCount(), 4);
  // Opened for use: fixed blocks, rate, block size, mains on, the buses.
  EXPECT_EQ(mServer.Last(kBridgeOpNotifyNeedsStaticProcessingBuffer).Record()[8], 1);
  EXPECT_EQ(IntAt(mServer.Last(kBridgeOpSetSampleRate).Record(), 8), 48000);
  EXPECT_EQ(IntAt(mServer.Last(kBridgeOpSetBlockSize).Record(), 8), 256);
  EXPECT_EQ(mServer.Last(kBridgeOpSetMainsActive).Record()[8], 1);
  EXPECT_EQ(plugin->EffectiveBlockSize(), 256);
  EXPECT_EQ(plugin->NumOutputs(), 2);
  EXPECT_EQ(plugin->OutputChannelCount(0), 2);
  EXPECT_EQ(plugin->OutputChannelCount(1), 1);
  // An index past the last bus counts no channels and is no error: there are two buses here, so 2
  // is the first such index.
  EXPECT_EQ(plugin->OutputChannelCount(2), 0);
  // The server opened the client's channels: their names are gone.
  EXPECT_FALSE(PipeNameExists(call.mPath));
  EXPECT_FALSE(PipeNameExists(audio.mFirstEvent));

  plugin->Unload();
  // Release has to precede quit, since after quitting there is no server left to answer it. Both
  // are looked for at the end of the list because loading sent an unspecified number of requests
  // before them.
  const std::vector<int32_t> end = mServer.Codes();
  ASSERT_GE(end.size(), 2u);
  EXPECT_EQ(end[end.size() - 2], kBridgeOpRelease);
  EXPECT_EQ(end.back(), kBridgeOpQuit);
  // A process id of 0 is how the client says that it has no server; the fault tests rely on the
  // same value.
  EXPECT_EQ(plugin->ServerProcessId(), 0);
  EXPECT_EQ(Errors(), std::vector<std::string>());
}

// Every operation of the table: its code, the caller's role, the request
// at its offsets and the reply as the caller's result.
TEST_F(RemoteAudioPluginTest, OperationsCarryTheirArgumentsAndReplies) {
  const TPtr<TRemoteAudioPlugin> pluginRef = Load();
  ASSERT_TRUE(pluginRef);
  // The rows' lambdas capture this reference, and pluginRef keeps the object alive until the loop
  // is through.
  TRemoteAudioPlugin& plugin = *pluginRef;
  using TRecord = const uint8_t*;
  // One operation: mCode selects the handler to set and the request to look at, mReply writes the
  // answer, mInvoke makes the call and turns its result into text, and mCheck reads the recorded
  // request. Calls without a result return "" so that they fit the same table.
  struct TRow {
    int32_t mCode;
    std::function<void(uint8_t*)> mReply;
    std::function<std::string()> mInvoke;
    std::function<void(TRecord)> mCheck;
    std::string mResult;
  };
  const auto none = [](uint8_t*) {};
  const auto noCheck = [](TRecord) {};
  // Replies start behind the request's arguments. An operation without arguments has its text at
  // 8, one that takes an index has the index at 8 and its text at 12, which is what text12 is for.
  const auto text8 = [](const char* text) {
    return [text](uint8_t* r) { PutBridgeText(r, 8, Text(text)); };
  };
  const auto text12 = [](const char* text) {
    return [text](uint8_t* r) { PutBridgeText(r, 12, Text(text)); };
  };
  // Yes-or-no replies are a single byte, not a 32-bit number.
  const auto byte8 = [](uint8_t* r) { r[8] = 1; };
  const auto int8is = [](int32_t value) {
    return [value](TRecord r) { EXPECT_EQ(IntAt(r, 8), value); };
  };
  const auto byte8is = [](int value) { return [value](TRecord r) { EXPECT_EQ(r[8], value); }; };
  const auto textAt8is = [](const char* text) {
    return [text](TRecord r) { EXPECT_EQ(TextAt(r, 8), text); };
  };
  // Brings results into one textual form: a bool becomes "1" or "0", and a float gets six
  // decimals, so 0.25f reads "0.250000" in the table.
  const auto str = [](auto value) { return std::to_string(value); };
  // The rows run in order on one plug-in, so whatever a row switches stays switched for the rows
  // after it. A new row must not depend on the state right after loading.
  const std::vector<TRow> rows = {
      {kBridgeOpSetMainsActive, none,
       [&] {
         plugin.SetMainsActive(false);
         return "";
       },
       byte8is(0), ""},
      {kBridgeOpIdle, none,
       [&] {
         // Idle calls are paced by the clock. This is the first one on this plug-in, so it has to
         // reach the server.
         plugin.Idle();
         return "";
       },
       noCheck, ""},
      {kBridgeOpInfoText, text8("Info"), [&] { return Utf8(plugin.InfoText()); }, noCheck, "Info"},
      {kBridgeOpParameterName,
       [](uint8_t* r) {
         // The reply's fields lie behind the index at 8: the name at 12, the unit at 12 + 2048 =
         // 2060, the value at 12 + 4096 = 4108, the switch flag at 4112 and the list of value
         // names at 4116.
         PutBridgeText(r, 12, Text("Gain"));
         PutBridgeText(r, 12 + 2048, Text("dB"));
         PutBridgeValue<float>(r, 12 + 4096, 0.5f);
         r[12 + 4100] = 1;
         TList<TString> names;
         names.Append(Text("Off"));
         names.Append(Text("On"));
         PutBridgeValueNames(r, 12 + 4104, names);
       },
       [&] {
         const TAudioPluginParameterInfo info = plugin.ParameterName(2);
         return Utf8(info.mName) + "|" + Utf8(info.mUnitLabel) + "|" + str(info.mValue) + "|" +
                str(info.mIsSwitch) + "|" + Utf8(info.mValueNames[0]) + "," +
                Utf8(info.mValueNames[1]);
       },
       int8is(2), "Gain|dB|0.500000|1|Off,On"},
      {kBridgeOpGetParameterValue, [](uint8_t* r) { PutBridgeValue<float>(r, 12, 0.25f); },
       [&] { return str(plugin.GetParameterValue(3)); }, int8is(3), "0.250000"},
      {kBridgeOpSetParameterValue, none,
       [&] {
         plugin.SetParameterValue(1, 0.75f);
         return "";
       },
       [](TRecord r) {
         EXPECT_EQ(IntAt(r, 8), 1);
         EXPECT_EQ(FloatAt(r, 12), 0.75f);
       },
       ""},
      {kBridgeOpHasParameterTextConversion, [](uint8_t* r) { r[12] = 1; },
       [&] { return str(plugin.SupportsParameterTextConversion(2)); }, int8is(2), "1"},
      {kBridgeOpParameterDisplay, text12("-6.0"), [&] { return Utf8(plugin.ParameterDisplay(1)); },
       int8is(1), "-6.0"},
      {kBridgeOpSetParameterFromText, [](uint8_t* r) { r[2060] = 1; },
       [&] { return str(plugin.SetParameterFromText(1, Text("12"))); },
       [](TRecord r) {
         EXPECT_EQ(IntAt(r, 8), 1);
         // The text fills 12 up to 2060, and the reply's flag is the byte right behind it.
         EXPECT_EQ(TextAt(r, 12), "12");
       },
       "1"},
      {kBridgeOpParameterValueToText, [](uint8_t* r) { PutBridgeText(r, 16, Text("50 %")); },
       [&] { return Utf8(plugin.ParameterValueToText(0, 0.5f)); },
       [](TRecord r) {
         EXPECT_EQ(IntAt(r, 8), 0);
         // Index at 8 and value at 12 leave 16 as the first free offset, where the reply's text
         // goes.
         EXPECT_EQ(FloatAt(r, 12), 0.5f);
       },
       "50 %"},
      {kBridgeOpTextToParameterValue,
       [](uint8_t* r) {
         // The request uses the index at 8, the text at 12 and the old value at 2060. The reply
         // follows at 2064 with the flag and at 2068 with the converted value, so neither
         // overwrites the request.
         r[2064] = 1;
         PutBridgeValue<float>(r, 2068, 0.3f);
       },
       [&] {
         // The starting value differs from the reply on purpose: 0.1 has to travel to the server
         // at 2060, and 0.3 has to replace it in the caller's variable.
         float value = 0.1f;
         const bool converted = plugin.TextToParameterValue(2, Text("3"), value);
         return str(converted) + " " + str(value);
       },
       [](TRecord r) {
         EXPECT_EQ(IntAt(r, 8), 2);
         EXPECT_EQ(TextAt(r, 12), "3");
         EXPECT_EQ(FloatAt(r, 2060), 0.1f);
       },
       "1 0.300000"},
      {kBridgeOpCurrentProgram, [](uint8_t* r) { PutBridgeValue<int32_t>(r, 8, 1); },
       [&] { return str(plugin.CurrentProgram()); }, noCheck, "1"},
      {kBridgeOpSetProgram, none,
       [&] {
         plugin.SetProgram(1);
         return "";
       },
       int8is(1), ""},
      {kBridgeOpCanBeAutomated, byte8, [&] { return str(plugin.CanBeAutomated(0)); }, noCheck, "1"},
      {kBridgeOpProgramName, text12("Lead"), [&] { return Utf8(plugin.ProgramName(1)); }, int8is(1),
       "Lead"},
      {kBridgeOpCurrentProgramName, text8("Init"),
       [&] { return Utf8(plugin.CurrentProgramName()); }, noCheck, "Init"},
      {kBridgeOpSetCurrentProgramName, none,
       [&] {
         plugin.SetCurrentProgramName(Text("New"));
         return "";
       },
       textAt8is("New"), ""},
      {kBridgeOpPresetFolder, text8("/presets/"),
       [&] { return Utf8(plugin.PresetFolder().Path()); }, noCheck, "/presets/"},
      {kBridgeOpBankFolder, text8("/banks/"), [&] { return Utf8(plugin.BankFolder().Path()); },
       noCheck, "/banks/"},
      {kBridgeOpBankWildcard, text8("*.fxb"), [&] { return Utf8(plugin.BankWildcard()); }, noCheck,
       "*.fxb"},
      {kBridgeOpLoadBank, none,
       [&] {
         plugin.LoadBank(Text("/b.fxb"));
         return "";
       },
       textAt8is("/b.fxb"), ""},
      {kBridgeOpSaveBank, none,
       [&] {
         plugin.SaveBank(Text("/c.fxb"));
         return "";
       },
       textAt8is("/c.fxb"), ""},
      {kBridgeOpProgramWildcard, text8("*.fxp"), [&] { return Utf8(plugin.ProgramWildcard()); },
       noCheck, "*.fxp"},
      {kBridgeOpLoadProgram, none,
       [&] {
         plugin.LoadProgram(Text("/p.fxp"));
         return "";
       },
       textAt8is("/p.fxp"), ""},
      {kBridgeOpSaveProgram, none,
       [&] {
         plugin.SaveProgram(Text("/q.fxp"));
         return "";
       },
       textAt8is("/q.fxp"), ""},
      {kBridgeOpBeginSetProgram, none,
       [&] {
         plugin.BeginSetProgram();
         return "";
       },
       noCheck, ""},
      {kBridgeOpEndSetProgram, none,
       [&] {
         plugin.EndSetProgram();
         return "";
       },
       noCheck, ""},
      {kBridgeOpUsesChunks, byte8, [&] { return str(plugin.UsesChunks()); }, noCheck, "1"},
      {kBridgeOpNotifyLocationChanged, none,
       [&] {
         plugin.SetOwnerLocation(4, 7);
         return "";
       },
       [](TRecord r) {
         EXPECT_EQ(IntAt(r, 8), 4);
         EXPECT_EQ(IntAt(r, 12), 7);
       },
       ""},
      {kBridgeOpNotifyEnforceStereoIO, none,
       [&] {
         plugin.SetEnforceStereoBusRouting();
         return "";
       },
       byte8is(1), ""},
      {kBridgeOpNotifyNeedsStaticProcessingBuffer, none,
       [&] {
         // The request to switch fixed blocks off is not passed on as asked. A bridged plug-in
         // keeps needing them, so the server still hears 1 and the getter still says true.
         plugin.SetNeedsStaticProcessingBuffer(false);
         return str(plugin.NeedsStaticProcessingBuffer());
       },
       byte8is(1), "1"},
      {kBridgeOpNotifyStaticBufferSize, none,
       [&] {
         plugin.NotifyStaticProcessingBufferSize();
         return "";
       },
       int8is(256), ""},
      {kBridgeOpNotifySupportsMultiProcessors, none,
       [&] {
         plugin.SetSupportsMultiProcessors(false);
         return "";
       },
       byte8is(0), ""},
      {kBridgeOpNotifyAutoSuspending, none,
       [&] {
         plugin.SetAutoSuspendingEnabled(false);
         return "";
       },
       byte8is(0), ""},
      {kBridgeOpNoSoundInStop, byte8, [&] { return str(plugin.NoSoundInStop()); }, noCheck, "1"},
      {kBridgeOpLatency, [](uint8_t* r) { PutBridgeValue<int32_t>(r, 8, 240); },
       [&] { return str(plugin.Latency()); }, noCheck, "240"},
      {kBridgeOpInputName, text12("In L/R"), [&] { return Utf8(plugin.InputName(0)); }, int8is(0),
       "In L/R"},
      {kBridgeOpConnectInput, none,
       [&] {
         plugin.ConnectInput(0, false);
         return "";
       },
       [](TRecord r) {
         EXPECT_EQ(IntAt(r, 8), 0);
         EXPECT_EQ(IntAt(r, 12), 0);
       },
       ""},
      {kBridgeOpOutputName, text12("Out"), [&] { return Utf8(plugin.OutputName(0)); }, int8is(0),
       "Out"},
      {kBridgeOpConnectOutput, none,
       [&] {
         plugin.ConnectOutput(0, true);
         return "";
       },
       [](TRecord r) {
         EXPECT_EQ(IntAt(r, 8), 0);
         EXPECT_EQ(IntAt(r, 12), 1);
       },
       ""},
      {kBridgeOpSetSampleRate, none,
       [&] {
         plugin.SetSampleRate(44100);
         return "";
       },
       int8is(44100), ""},
      {kBridgeOpSetBlockSize, none,
       [&] {
         // Asking for 512 frames still sends 256, as an audio slot holds 256 frames: 256 * 4 bytes
         // = 1024 bytes. The check after the loop confirms that the effective size has not moved
         // either.
         plugin.SetBlockSize(512);
         return "";
       },
       int8is(256), ""},
      {kBridgeOpStartProcess, none,
       [&] {
         plugin.StartProcess();
         return "";
       },
       noCheck, ""},
      {kBridgeOpStopProcess, none,
       [&] {
         plugin.StopProcess();
         return "";
       },
       noCheck, ""},
      {kBridgeOpReset, none,
       [&] {
         plugin.Reset();
         return "";
       },
       noCheck, ""},
      {kBridgeOpReceivesMidi, byte8, [&] { return str(plugin.ReceivesMidi()); }, noCheck, "1"},
      {kBridgeOpQueueMidiEvent, none,
       [&] {
         plugin.QueueMidiEvent(0x91, 69, 100, 12, false);
         return "";
       },
       [](TRecord r) {
         // The status and the two data bytes are single bytes at 8 to 10. The next number starts
         // at 12, the following multiple of four, and the flag is sent as a 32-bit number at 16.
         EXPECT_EQ(r[8], 0x91);
         EXPECT_EQ(r[9], 69);
         EXPECT_EQ(r[10], 100);
         EXPECT_EQ(IntAt(r, 12), 12);
         EXPECT_EQ(IntAt(r, 16), 0);
       },
       ""},
      {kBridgeOpClearPendingMidi, none,
       [&] {
         plugin.ClearPendingMidi();
         return "";
       },
       noCheck, ""},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.mCode);
    // Has to be in place before the call, as the server answers from its table the moment the
    // request arrives.
    Reply(row.mCode, row.mReply);
    const int before = Count(row.mCode);
    EXPECT_EQ(row.mInvoke(), row.mResult);
    // Loading has already sent some of these operations, such as the sample rate, so Last() alone
    // could return an old request. The assertion also stops the test before Record() is read from
    // a request without bytes.
    ASSERT_GT(Count(row.mCode), before);
    const TRequest request = mServer.Last(row.mCode);
    // The test thread has the GUI role, so its calls have to stay off the audio channel.
    EXPECT_FALSE(request.mAudioChannel);
    EXPECT_EQ(IntAt(request.Record(), 4), kThreadRoleGui);
    row.mCheck(request.Record());
  }
  // The fixed block size stays whatever was asked.
  EXPECT_EQ(plugin.EffectiveBlockSize(), 256);
}

TEST_F(RemoteAudioPluginTest, BusesComeFromTheServerUntilTheCacheIsBuilt) {
  mServer.mPlugin.mInputBuses = {2, 100};
  mServer.mPlugin.mOutputBuses = {-3};
  // Load(0) loads a plug-in only to be described. No bus cache is built, so nothing has been asked
  // yet, and the questions below go to the server one by one.
  const TPtr<TRemoteAudioPlugin> described = Load(0);
  ASSERT_TRUE(described);
  EXPECT_EQ(Count(kBridgeOpNumInputs), 0);
  EXPECT_EQ(described->NumInputs(), 2);
  // Without the cache the server's number comes through as it is, 100 channels and not the 64 that
  // the cached path gives.
  EXPECT_EQ(described->InputChannelCount(1), 100);
  EXPECT_EQ(IntAt(mServer.Last(kBridgeOpInputChannels).Record(), 8), 1);
  described->Unload();
  // The cache bounds what the server says: 100 channels count 64,
  // negative ones 0.
  const TPtr<TRemoteAudioPlugin> used = Load(1);
  ASSERT_TRUE(used);
  // Taken after loading, since building the cache asks for the channels itself. The three
  // questions below, one of them for a bus that does not exist, must not add to it.
  const int asked = Count(kBridgeOpInputChannels);
  EXPECT_EQ(used->InputChannelCount(1), 64);
  EXPECT_EQ(used->OutputChannelCount(0), 0);
  EXPECT_EQ(used->InputChannelCount(5), 0);
  EXPECT_EQ(Count(kBridgeOpInputChannels), asked);
}

TEST_F(RemoteAudioPluginTest, TextsAndListsAreBoundedBothWays) {
  const TPtr<TRemoteAudioPlugin> plugin = Load();
  ASSERT_TRUE(plugin);
  // 2000 characters go as their first 1022.
  const std::string longName(2000, 'n');
  // The cut happens on the client's side: what is compared is the text as it lies in the server's
  // record.
  plugin->SetCurrentProgramName(Text(longName));
  EXPECT_EQ(TextAt(mServer.Last(kBridgeOpSetCurrentProgramName).Record(), 8),
            longName.substr(0, 1022));
  // A reply without its 0 ends at its field.
  Reply(kBridgeOpInfoText, [](uint8_t* r) {
    // Writes ten units more than the field holds and no terminator, so a reader that runs on would
    // return a longer text than kBridgeTextUnits.
    for (int i = 0; i < kBridgeTextUnits + 10; ++i) PutBridgeValue<char16_t>(r, 8 + 2 * i, u'x');
  });
  EXPECT_EQ(plugin->InfoText().Length(), kBridgeTextUnits);
  // Five names announced, three present.
  Reply(kBridgeOpParameterName, [](uint8_t* r) {
    TList<TString> names;
    for (const char* name : {"a", "b", "c"}) names.Append(Text(name));
    PutBridgeValueNames(r, 12 + 4104, names);
    PutBridgeValue<uint16_t>(r, 12 + 4104, 5);
  });
  const TAudioPluginParameterInfo info = plugin->ParameterName(0);
  ASSERT_EQ(info.mValueNames.Count(), 5);
  EXPECT_EQ(Utf8(info.mValueNames[2]), "c");
  EXPECT_EQ(Utf8(info.mValueNames[3]), "???");
  EXPECT_EQ(Utf8(info.mValueNames[4]), "???");
}

TEST_F(RemoteAudioPluginTest, NegativeCountsFromTheServerCountZero) {
  // Counts come from another process and are used as sizes here, so a negative one must become 0
  // before the parameter cache is built from it.
  mServer.mPlugin.mParameters = -5;
  mServer.mPlugin.mPrograms = -1;
  const TPtr<TRemoteAudioPlugin> plugin = Load();
  ASSERT_TRUE(plugin);
  EXPECT_EQ(plugin->NumParameters(), 0);
  EXPECT_EQ(plugin->NumPrograms(), 0);
  EXPECT_EQ(plugin->CachedParameterCount(), 0);
}

TEST_F(RemoteAudioPluginTest, CallerRolesTravelWithTheirCalls) {
  const TPtr<TRemoteAudioPlugin> plugin = Load();
  ASSERT_TRUE(plugin);
  // mRole is what the thread registers as, mAudioChannel the channel its call has to take and
  // mWireRole the number expected in the record. A thread without a role sends -1.
  struct TRow {
    int mRole;
    bool mAudioChannel;
    int32_t mWireRole;
  };
  const TRow rows[] = {{TRoleThread::kNoRole, false, -1},
                       {kThreadRoleFile, false, kThreadRoleFile},
                       {kThreadRoleMidi, false, kThreadRoleMidi},
                       {kThreadRoleAudio, true, kThreadRoleAudio},
                       // An audio worker counts as the Audio role.
                       {kThreadRoleNone, true, kThreadRoleAudio}};
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.mRole);
    // The thread is joined in the same statement, so the request that Last() finds is the one from
    // this row.
    TRoleThread(mInstance.Index(), row.mRole, [&] { plugin->SetParameterValue(2, 0.5f); }).Join();
    const TRequest request = mServer.Last(kBridgeOpSetParameterValue);
    EXPECT_EQ(request.mAudioChannel, row.mAudioChannel);
    // Record() skips the audio channel's head, so the role is at offset 4 on both channels.
    EXPECT_EQ(IntAt(request.Record(), 4), row.mWireRole);
    if (row.mAudioChannel) {
      EXPECT_EQ(IntAt(request.mBytes.data(), 0), kBridgeAudioRequestCall);
      // Read from the start of the memory, the record begins at 16: its code is at 16 + 0, and its
      // first argument, the parameter index, at 16 + 8 = 24.
      EXPECT_EQ(IntAt(request.mBytes.data(), 16), kBridgeOpSetParameterValue);
      EXPECT_EQ(IntAt(request.mBytes.data(), 24), 2);
    }
  }
}

// ---- audio blocks

TEST_F(RemoteAudioPluginTest, BlocksCrossInTheirSlots) {
  // A plug-in that can't replace adds its sound to what is in the buffer, which is why the state
  // of the output slots matters here.
  mServer.mPlugin.mCanReplace = false;
  mServer.mPlugin.mInputBuses = {2};
  // 35 stereo buses make 70 output channels, six more than the 64 slots of the channel.
  std::vector<int32_t> outputBuses(35, 2);
  mServer.mPlugin.mOutputBuses = outputBuses;
  const TPtr<TRemoteAudioPlugin> plugin = Load();
  ASSERT_TRUE(plugin);
  // Every block waits for its answer, however loaded the machine.
  SetBridgeTimeouts({60000, 60000});
  // Output slots reach the server silent: a plug-in that adds into them
  // starts from zero.
  std::vector<float> slotsSeen;
  mServer.mHandlers[-1] = [&](const TRequest&, uint8_t* channel) {
    // Copied before the loop below writes the outputs, as it is the state on arrival that counts.
    // Slot 5 is one sample of the 64.
    slotsSeen.assign(reinterpret_cast<const float*>(channel + BridgeBlockOutput(5)),
                     reinterpret_cast<const float*>(channel + BridgeBlockOutput(5)) + 256);
    // Gives each slot and frame its own number, so a mixed-up slot or a shifted frame shows.
    // Output 63, frame 255 is 63 * 1000 + 255 = 63255.
    for (int k = 0; k < 64; ++k) {
      for (int n = 0; n < 256; ++n)
        PutBridgeValue<float>(channel, BridgeBlockOutput(k) + 4 * n, float(k * 1000 + n));
    }
    return true;
  };
  TAudioTimeInfo time;
  time.mFlags = TAudioTimeInfo::kSampleRateValid | TAudioTimeInfo::kTempoValid;
  time.mSampleRate = 48000;
  time.mTempo = 128.0f;
  time.mSamplePosition = 4800.0;
  // 300 frames are more than a slot's 256, and 70 outputs more than the 64 slots, so both limits
  // are exercised by one block.
  TBridgeBlock block(2, 70, 300);
  OnAudioThread([&] {
    plugin->ProcessBlock(block.mInputPointers.data(), block.mOutputPointers.data(), time, 300);
  });
  const TRequest request = mServer.Last(-1);
  // Guards the offsets read below: without a block Last(-1) has no bytes at all.
  ASSERT_FALSE(request.mBytes.empty());
  const uint8_t* channel = request.mBytes.data();
  EXPECT_EQ(IntAt(channel, 0), kBridgeAudioRequestBlock);
  EXPECT_EQ(IntAt(channel, 16), int32_t(time.mFlags));
  EXPECT_EQ(IntAt(channel, 20), 48000);
  EXPECT_EQ(GetBridgeValue<double>(channel, 44), 4800.0);
  EXPECT_EQ(FloatAt(channel, 60), 128.0f);
  // The head carries what really crosses, not what the caller passed: 256 of 300 frames and 64 of
  // 70 outputs, while both inputs fit.
  EXPECT_EQ(IntAt(channel, 108), 256);
  EXPECT_EQ(IntAt(channel, 112), 2);
  EXPECT_EQ(IntAt(channel, 116), 64);
  // Input slots start at 128 and are 1024 bytes apart. Frame 255 of the first is at 128 + 4 * 255
  // and holds 100 + 255 = 355; the second input starts at 128 + 1024 with 200.
  EXPECT_EQ(FloatAt(channel, 128), 100.0f);
  EXPECT_EQ(FloatAt(channel, 128 + 4 * 255), 355.0f);
  EXPECT_EQ(FloatAt(channel, 128 + 1024), 200.0f);
  EXPECT_EQ(slotsSeen, std::vector<float>(256, 0.0f));
  for (int k : {0, 1, 63}) {
    SCOPED_TRACE(k);
    EXPECT_EQ(block.mOutputs[size_t(k)][0], float(k * 1000));
    EXPECT_EQ(block.mOutputs[size_t(k)][255], float(k * 1000 + 255));
    // Frames past the slot's length are silent.
    EXPECT_EQ(block.mOutputs[size_t(k)][256], 0.0f);
    EXPECT_EQ(block.mOutputs[size_t(k)][299], 0.0f);
  }
  // Channels without a slot get no data from the server, so the client has to clear all 300 frames
  // itself or the caller would hear what the buffer held before.
  for (int k : {64, 69}) {
    SCOPED_TRACE(k);
    EXPECT_EQ(block.mOutputs[size_t(k)], std::vector<float>(300, 0.0f));
  }
}

TEST_F(RemoteAudioPluginTest, WithoutAServerEffectsPassAndInstrumentsAreSilent) {
  mServer.mPlugin.mInputBuses = {2};
  mServer.mPlugin.mOutputBuses = {2, 2};
  const TPtr<TRemoteAudioPlugin> effect = Load();
  ASSERT_TRUE(effect);
  // Dying alone tells the client nothing. It takes a call that looks for the process, which is
  // Latency() below, and that call returns its default.
  mServer.Die();
  // The next call finds the server gone.
  EXPECT_EQ(effect->Latency(), 0);
  // Two inputs against two stereo output buses: the first two outputs take the inputs, and the
  // remaining two have no counterpart and must be silent.
  TBridgeBlock block(2, 4, 64);
  effect->Process(block.mInputPointers.data(), block.mOutputPointers.data(), 64);
  EXPECT_EQ(block.mOutputs[0], block.mInputs[0]);
  EXPECT_EQ(block.mOutputs[1], block.mInputs[1]);
  EXPECT_EQ(block.mOutputs[2], std::vector<float>(64, 0.0f));
  EXPECT_EQ(block.mOutputs[3], std::vector<float>(64, 0.0f));
  RunGuiCommands();

  // A fresh description resets whatever the first plug-in set. The fake reads it when the next
  // plug-in loads, so it has to be in place before Load().
  TFakeBridgeServer::TPlugin synth;
  synth.mIsSynth = true;
  synth.mInputBuses = {2};
  synth.mOutputBuses = {2};
  mServer.mPlugin = synth;
  const TPtr<TRemoteAudioPlugin> instrument = Load();
  ASSERT_TRUE(instrument);
  mServer.Die();
  EXPECT_EQ(instrument->Latency(), 0);
  // The same inputs as for the effect, yet they must not appear in the outputs: an instrument's
  // input is not its sound.
  TBridgeBlock silent(2, 2, 64);
  instrument->Process(silent.mInputPointers.data(), silent.mOutputPointers.data(), 64);
  EXPECT_EQ(silent.mOutputs[0], std::vector<float>(64, 0.0f));
  EXPECT_EQ(silent.mOutputs[1], std::vector<float>(64, 0.0f));
}

// ---- chunks and shells

// The start of the names the server gives its temporary files.
const std::string kServerTempFile = "Velmora Plexa_TmpFile-";

TEST_F(RemoteAudioPluginTest, ChunksTravelThroughTemporaryFiles) {
  const TPtr<TRemoteAudioPlugin> plugin = Load();
  ASSERT_TRUE(plugin);
  // The name has to begin as the server's temporary files do, because the client refuses others,
  // as the end of this test shows.
  const std::string chunkPath = mFolder + kServerTempFile + "1.tmp";
  {
    std::ofstream file(chunkPath, std::ios::binary);
    file << "chunk-bytes";
  }
  Reply(kBridgeOpGetChunk, [&](uint8_t* r) { PutBridgeText(r, 8, Text(chunkPath)); });
  const TByteArray chunk = plugin->GetChunk();
  // Built with an explicit size, since a chunk is raw bytes and need not end with a 0.
  EXPECT_EQ(std::string(chunk.Data(), size_t(chunk.Size())), "chunk-bytes");
  // Once read, the file is the client's to remove; a failing access() shows that it is gone.
  EXPECT_NE(access(chunkPath.c_str(), F_OK), 0);

  // The server reads the file before it answers; the client deletes it.
  std::string sent;
  std::string sentPath;
  mServer.mHandlers[kBridgeOpSetChunk] = [&](const TRequest& request, uint8_t*) {
    // The path is kept for the checks after the call, when the file itself no longer exists. Its
    // content must be read in here, while the client still waits.
    sentPath = TextAt(request.Record(), 8);
    std::ifstream file(sentPath, std::ios::binary);
    sent.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
  };
  // The size of 5 leaves out the literal's terminator, and exactly these five bytes have to
  // arrive.
  plugin->SetChunk("state", 5);
  EXPECT_EQ(sent, "state");
  EXPECT_NE(sentPath.find(".tmp"), std::string::npos);
  EXPECT_NE(access(sentPath.c_str(), F_OK), 0);

  // An empty path is an empty chunk; a missing file is logged.
  Reply(kBridgeOpGetChunk, [](uint8_t* r) { PutBridgeText(r, 8, TString()); });
  // An empty chunk is a regular answer, so it must not leave the log line that a missing file
  // does.
  EXPECT_EQ(plugin->GetChunk().Size(), 0);
  EXPECT_EQ(LogCount("Failed to read temp plugin chunk data"), 0);
  Reply(kBridgeOpGetChunk,
        [&](uint8_t* r) { PutBridgeText(r, 8, Text(mFolder + kServerTempFile + "gone.tmp")); });
  EXPECT_EQ(plugin->GetChunk().Size(), 0);
  EXPECT_EQ(LogCount("Failed to read temp plugin chunk data: Failed to open the file for reading"),
            1);

  // Any other file the server names, or a link, stays unread and in place.
  const std::string userFile = mFolder + "song.xml";
  const std::string link = mFolder + kServerTempFile + "link.tmp";
  {
    std::ofstream file(userFile, std::ios::binary);
    file << "keep";
  }
  // The link carries an accepted name but leads to the user's file, so checking the name alone
  // would let it through and have the target read.
  ASSERT_EQ(symlink(userFile.c_str(), link.c_str()), 0);
  for (const std::string& path : {userFile, link}) {
    SCOPED_TRACE(path);
    Reply(kBridgeOpGetChunk, [&](uint8_t* r) { PutBridgeText(r, 8, Text(path)); });
    EXPECT_EQ(plugin->GetChunk().Size(), 0);
    // access() follows links, so for the second path this also shows that the target is still
    // there.
    EXPECT_EQ(access(path.c_str(), F_OK), 0);
  }
  EXPECT_EQ(LogCount("Failed to read temp plugin chunk data: Refused a file that is not a "
                     "temporary file of the server"),
            2);
}

// A chunk's size is the other process's choice: above the limit it is
// refused before any of it is held, in either direction.
TEST_F(RemoteAudioPluginTest, AChunkOverTheLimitIsRefusedBothWays) {
  const TPtr<TRemoteAudioPlugin> plugin = Load();
  ASSERT_TRUE(plugin);
  const std::string kRefused =
      "Failed to read temp plugin chunk data: The plugin's state is larger than the 256 MB a "
      "bridged plugin may hand over";
  // A small chunk proves that the path works at all. The other is one byte over the limit, the
  // smallest size that has to be refused.
  const struct {
    int64_t mSize;
    bool mTaken;
  } rows[] = {{64, true}, {kBridgeMaxChunkBytes + 1, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.mSize);
    // Sparse: the file costs no disk.
    const std::string path = mFolder + kServerTempFile + "big.tmp";
    {
      std::ofstream file(path, std::ios::binary);
    }
    // Extending an empty file with truncate() gives it the size without writing its bytes, so the
    // large row stays quick.
    ASSERT_EQ(truncate(path.c_str(), off_t(row.mSize)), 0);
    Reply(kBridgeOpGetChunk, [&](uint8_t* r) { PutBridgeText(r, 8, Text(path)); });
    // The log is not cleared between rows, so the refusals are compared with the count before the
    // call.
    const int refusals = LogCount(kRefused);
    EXPECT_EQ(plugin->GetChunk().Size(), row.mTaken ? int(row.mSize) : 0);
    EXPECT_EQ(LogCount(kRefused), refusals + (row.mTaken ? 0 : 1));
    // The file goes away whether it was taken or refused; otherwise a refused one would stay on
    // disk.
    EXPECT_NE(access(path.c_str(), F_OK), 0);
  }
  // Nothing of an oversized chunk is read or sent.
  const int sets = Count(kBridgeOpSetChunk);
  const char state[4] = {};
  // The buffer has four bytes while the size claims more than the limit. This works only because
  // the size is checked before a byte is read, an order the client has to keep. The min() keeps
  // the value within an int.
  plugin->SetChunk(state, int(std::min<int64_t>(kBridgeMaxChunkBytes + 1, INT32_MAX)));
  EXPECT_EQ(Count(kBridgeOpSetChunk), sets);
  EXPECT_EQ(LogCount("Failed to write temp plugin chunk data: The plugin's state is larger than "
                     "the 256 MB a bridged plugin may hand over"),
            1);
}

TEST_F(RemoteAudioPluginTest, AShellListsItsSubPluginsAndStopsThere) {
  const std::string listPath = mFolder + kServerTempFile + "2.txt";
  {
    std::ofstream file(listPath, std::ios::binary);
    // Each name ends with a line break, the last one too, and that must not produce a fourth,
    // empty name. The second holds a two-byte UTF-8 character to check the decoding.
    file << "Alpha\nB\xc3\xa4ta\nGamma\n";
  }
  mServer.mPlugin.mShellListPath = listPath;
  const TPtr<TRemoteAudioPlugin> shell = Load();
  ASSERT_TRUE(shell);
  const TStringList names = shell->ShellPluginIds();
  ASSERT_EQ(names.Count(), 3);
  EXPECT_EQ(Utf8(names[1]), "B\xc3\xa4ta");
  EXPECT_NE(access(listPath.c_str(), F_OK), 0);
  // A shell only lists what it contains. It is not opened for use, so its mains are never switched
  // on and it does not appear among the running plug-ins.
  EXPECT_EQ(Count(kBridgeOpSetMainsActive), 0);
  EXPECT_EQ(TAudioPluginHost::Instance()->RunningVstPlugins().Count(), 0);
  shell->Unload();

  // A list that can't be read leaves the names empty.
  mServer.mPlugin.mShellListPath = mFolder + kServerTempFile + "missing.txt";
  const TPtr<TRemoteAudioPlugin> broken = Load();
  // Failing to read the list is not a failed load: the plug-in object exists, with no names in it.
  ASSERT_TRUE(broken);
  EXPECT_TRUE(broken->ShellPluginIds().IsEmpty());
  EXPECT_EQ(
      LogCount(
          "Failed to read a temp file for a shell plugin: Failed to open the file for reading"),
      1);
  broken->Unload();

  // A list anywhere else is neither read nor deleted.
  const std::string userFile = mFolder + "names.txt";
  {
    std::ofstream file(userFile, std::ios::binary);
    file << "Alpha\n";
  }
  // This name lacks the temporary prefix, although the file lies in the same folder as the
  // accepted list.
  mServer.mPlugin.mShellListPath = userFile;
  const TPtr<TRemoteAudioPlugin> outside = Load();
  ASSERT_TRUE(outside);
  EXPECT_TRUE(outside->ShellPluginIds().IsEmpty());
  EXPECT_EQ(access(userFile.c_str(), F_OK), 0);
  EXPECT_EQ(LogCount("Failed to read a temp file for a shell plugin: Refused a file that is not "
                     "a temporary file of the server"),
            1);
}

// ---- threads and roles

TEST_F(RemoteAudioPluginTest, NotificationsForAWaitingRoleRunRightAfterItsCall) {
  const TPtr<TRemoteAudioPlugin> plugin = Load();
  ASSERT_TRUE(plugin);
  // Loading may have asked for the program before, so the check at the end compares with this
  // number instead of zero.
  const int programAsks = Count(kBridgeOpCurrentProgram);
  // While the GUI thread waits for its text, the server reports a
  // parameter change, and a program change whose handling asks the plug-in
  // again.
  mServer.mHandlers[kBridgeOpInfoText] = [&](const TRequest&, uint8_t* record) {
    // SendEvent() returns true only after the client's acknowledgement. It must therefore come
    // while the GUI thread is still blocked in InfoText(), or the server could never answer that
    // call.
    EXPECT_TRUE(mServer.SendEvent(kBridgeEventParameterAutomated, kThreadRoleGui, 0, 2, 0.625f));
    EXPECT_TRUE(mServer.SendEvent(kBridgeEventProgramChanged, kThreadRoleGui));
    PutBridgeText(record, 8, Text("Info"));
    return true;
  };
  // Shows that the value is not there beforehand, so that 0.625 can only have come from the event.
  EXPECT_EQ(plugin->CachedParameterValue(2), 0.0f);
  EXPECT_EQ(Utf8(plugin->InfoText()), "Info");
  // In place before the caller goes on, without running the GUI queue.
  EXPECT_EQ(plugin->CachedParameterValue(2), 0.625f);
  // The nested call got its default instead of a deadlock.
  EXPECT_EQ(Count(kBridgeOpCurrentProgram), programAsks);
}

TEST_F(RemoteAudioPluginTest, NotificationsOutsideACallGoToTheirRoleQueue) {
  const TPtr<TRemoteAudioPlugin> plugin = Load();
  ASSERT_TRUE(plugin);
  // Role -1 and roles outside 0..6 mean the GUI role; unknown types and
  // other programs are ignored.
  EXPECT_TRUE(mServer.SendEvent(kBridgeEventParameterAutomated, -1, 0, 1, 0.5f));
  EXPECT_TRUE(mServer.SendEvent(kBridgeEventParameterAutomated, 99, 0, 3, 0.75f));
  EXPECT_TRUE(mServer.SendEvent(kBridgeEventParameterAutomated, kThreadRoleGui, 7, 0, 0.25f));
  EXPECT_TRUE(mServer.SendEvent(77, kThreadRoleGui, 1, 2, 3.0f));
  // The events were acknowledged but not carried out: with no GUI call waiting, they stay in the
  // queue until RunGuiCommands().
  EXPECT_EQ(plugin->CachedParameterValue(1), 0.0f);
  RunGuiCommands();
  EXPECT_EQ(plugin->CachedParameterValue(1), 0.5f);
  EXPECT_EQ(plugin->CachedParameterValue(3), 0.75f);
  // Parameter 0 was named together with program 7 and parameter 2 by an unknown event type, so
  // neither may change the cache.
  EXPECT_EQ(plugin->CachedParameterValue(0), 0.0f);

  const VelmoraTest::TListBangCount busChanges(plugin->BusSetupChangedObservable());
  // Listeners stop processing on the first notice, while the buses they
  // sized their buffers by still hold; the second one finds the new ones.
  const TBusNoticeReader notices(*plugin);
  // Read before the fake's buses change, to compare with what the first notice sees.
  const int outputsBefore = plugin->NumOutputs();
  // The event carries no bus counts. The client asks again when it handles it, so the new buses
  // must be in the fake's table first.
  mServer.mPlugin.mOutputBuses = {2, 2, 2};
  EXPECT_TRUE(mServer.SendEvent(kBridgeEventBusSetupChanged, kThreadRoleGui));
  RunGuiCommands();
  EXPECT_EQ(busChanges.mCount, 1);
  // Without a difference between old and new counts, the two checks on the notices would prove
  // nothing.
  EXPECT_NE(outputsBefore, 3);
  EXPECT_EQ(notices.mBefore, outputsBefore);
  EXPECT_EQ(notices.mAfter, 3);
  EXPECT_EQ(plugin->NumOutputs(), 3);
}

TEST_F(RemoteAudioPluginTest, AudioCallsNeverWaitForAStuckCall) {
  const TPtr<TRemoteAudioPlugin> plugin = Load();
  ASSERT_TRUE(plugin);
  TThreadEvent release;
  mServer.mHandlers[kBridgeOpInfoText] = [&](const TRequest&, uint8_t* record) {
    // The limit of ten seconds keeps a failing test from hanging for good.
    release.Wait(10000);
    PutBridgeText(record, 8, Text("late"));
    return true;
  };
  std::string fileRoleText;
  TRoleThread stuck(mInstance.Index(), kThreadRoleFile,
                    [&] { fileRoleText = Utf8(plugin->InfoText()); });
  // Only when the request has arrived is the call channel surely occupied; going on earlier could
  // let the audio calls win by chance.
  ASSERT_TRUE(mServer.WaitForRequest(kBridgeOpInfoText));
  Reply(kBridgeOpGetParameterValue, [](uint8_t* r) { PutBridgeValue<float>(r, 12, 0.5f); });
  OnAudioThread([&] {
    // The reply's 0.5 and not the default 0 shows that the call was really answered while the
    // other channel was blocked.
    EXPECT_EQ(plugin->GetParameterValue(1), 0.5f);
    plugin->QueueMidiEvent(0x90, 60, 100, 0, true);
    plugin->SetProgram(1);
  });
  for (int32_t code : {kBridgeOpGetParameterValue, kBridgeOpQueueMidiEvent, kBridgeOpSetProgram}) {
    EXPECT_TRUE(mServer.Last(code).mAudioChannel) << code;
  }
  // The stuck thread and the handler use locals of this test by reference, so the call has to
  // finish and the thread be joined before they go out of scope.
  release.Signal();
  stuck.Join();
  // The long wait does the slow caller no harm; it still gets its own answer.
  EXPECT_EQ(fileRoleText, "late");
}

TEST_F(RemoteAudioPluginTest, TheAudioChannelServesOneCallerAtATime) {
  const TPtr<TRemoteAudioPlugin> plugin = Load();
  ASSERT_TRUE(plugin);
  TThreadEvent inServer;
  TThreadEvent release;
  // Keeps the first caller's request open inside the server, so the audio channel is taken for as
  // long as the test wants.
  mServer.mHandlers[kBridgeOpSetParameterValue] = [&](const TRequest&, uint8_t*) {
    inServer.Signal();
    release.Wait(10000);
    return true;
  };
  Reply(kBridgeOpGetParameterValue, [](uint8_t* r) { PutBridgeValue<float>(r, 12, 0.5f); });
  // The first number is the deadline in milliseconds for an answer on the audio channel, the
  // second the time after which a silent server counts as hanging. Ten seconds keep the first
  // caller waiting while the second one tries.
  SetBridgeTimeouts({10000, 60000});
  TRoleThread first(mInstance.Index(), kThreadRoleAudio,
                    [&] { plugin->SetParameterValue(0, 1.0f); });
  ASSERT_TRUE(inServer.Wait(10000));
  const int asked = Count(kBridgeOpGetParameterValue);
  TRoleThread(mInstance.Index(), kThreadRoleNone, [&] {
    // The server would have answered 0.5, so 0 means the second caller was turned away with the
    // default. The unchanged request count shows that it did not overwrite the record in use.
    EXPECT_EQ(plugin->GetParameterValue(0), 0.0f);
  }).Join();
  EXPECT_EQ(Count(kBridgeOpGetParameterValue), asked);
  release.Signal();
  first.Join();
}

TEST_F(RemoteAudioPluginTest, ReleaseWaitsForAnAudioCallOnTheChannel) {
  const TPtr<TRemoteAudioPlugin> plugin = Load();
  ASSERT_TRUE(plugin);
  // The call still waits for its answer when the release wants to close the
  // channels; only its deadline ends it.
  constexpr int kDeadlineMs = 500;
  SetBridgeTimeouts({kDeadlineMs, 60000});
  // Outlives the server's threads with the handler that holds it.
  const auto inServer = std::make_shared<TThreadEvent>();
  mServer.mHandlers[kBridgeOpGetParameterValue] = [inServer](const TRequest& request, uint8_t*) {
    // A request for the same value on the call channel must not be mistaken for the audio
    // caller's, whose wait this test is about.
    if (request.mAudioChannel) inServer->Signal();
    return false;
  };
  // Taken before the caller starts, so the measured span includes its whole deadline and can't
  // come out too short.
  const auto before = std::chrono::steady_clock::now();
  // Starts at a value that no outcome gives, so the 0 below proves that the call returned its
  // default.
  float value = -1.0f;
  TRoleThread caller(mInstance.Index(), kThreadRoleAudio,
                     [&] { value = plugin->GetParameterValue(1); });
  ASSERT_TRUE(inServer->Wait(10000));
  plugin->Release();
  // Not before the call let go of the channel's events and memory.
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(kDeadlineMs));
  caller.Join();
  EXPECT_EQ(value, 0.0f);
  // The unanswered audio call doesn't keep the server from being told to quit in the regular way.
  EXPECT_EQ(Count(kBridgeOpQuit), 1);
  EXPECT_EQ(plugin->ServerProcessId(), 0);
  // Callers after the release see no server.
  const size_t requests = mServer.Requests().size();
  OnAudioThread([&] { EXPECT_EQ(plugin->GetParameterValue(1), 0.0f); });
  EXPECT_EQ(plugin->Latency(), 0);
  EXPECT_EQ(mServer.Requests().size(), requests);
  // A call that ran into its deadline during a release is not a crash, and the user must not read
  // about one.
  EXPECT_EQ(ShownCrashReports(), 0);
}

TEST_F(RemoteAudioPluginTest, TwoInstancesUseTheirOwnChannels) {
  const TPtr<TRemoteAudioPlugin> first = Load();
  const TPtr<TRemoteAudioPlugin> second = Load();
  ASSERT_TRUE(first && second);
  // The third pair compares the two channels of one plug-in: its names have to differ from each
  // other as well as from the other plug-in's.
  for (const auto& [a, b] : {std::make_pair(first->CallChannelName(), second->CallChannelName()),
                             std::make_pair(first->AudioChannelName(), second->AudioChannelName()),
                             std::make_pair(first->CallChannelName(), first->AudioChannelName())}) {
    EXPECT_NE(Utf8(a.mPath), Utf8(b.mPath));
    EXPECT_NE(Utf8(a.mFirstEvent), Utf8(b.mFirstEvent));
    EXPECT_NE(Utf8(a.mSecondEvent), Utf8(b.mSecondEvent));
  }
}

TEST_F(RemoteAudioPluginTest, IdleIsPacedByTheClock) {
  const TPtr<TRemoteAudioPlugin> plugin = Load();
  ASSERT_TRUE(plugin);
  // At most one call per 100 ms gets through. After the one at 5000, 5099 is too early and 5100 is
  // due. From 5100 to 5300 two intervals pass, but one call is sent: missed ones are not made up
  // for.
  const struct {
    uint64_t mAt;
    int mCalls;
  } steps[] = {{5000, 1}, {5050, 1}, {5099, 1}, {5100, 2}, {5150, 2}, {5300, 3}};
  for (const auto& step : steps) {
    SetNow(step.mAt);
    plugin->Idle();
    EXPECT_EQ(Count(kBridgeOpIdle), step.mCalls) << step.mAt;
  }
}

// ---- faults

TEST_F(RemoteAudioPluginTest, AServerDyingInABlockIsReportedOnceAndPassedBy) {
  mServer.mPlugin.mInputBuses = {2};
  mServer.mPlugin.mOutputBuses = {2};
  mServer.mPlugin.mVendor = "DISTRHO: 3BandEQ-vst";
  const TPtr<TRemoteAudioPlugin> plugin = Load();
  ASSERT_TRUE(plugin);
  // Tracks count from 0 here and from 1 in the report, so 2 becomes "track 03". The -1 says that
  // there is no instrument.
  plugin->SetOwnerLocation(2, -1);
  const TProcessPipeName events = mServer.EventChannelName();
  // The event channel's names belong to the server, which leaves them behind when it dies. They
  // are checked here so that their absence below is the client's work.
  ASSERT_TRUE(PipeNameExists(events.mPath));
  SetBridgeTimeouts({50, 5000});
  // Set after loading, so the first audio block is what ends the server.
  mServer.mDieOnCode = -1;
  TBridgeBlock block(2, 2, 256);
  Block(*plugin, block, 256);
  // The block that loses its server is silent, unlike later ones, which pass the input through as
  // soon as the client knows that the server is gone.
  EXPECT_EQ(block.mOutputs[0], std::vector<float>(256, 0.0f));
  // On a loaded machine the server may take the block only after its
  // deadline.
  ASSERT_TRUE(mServer.WaitForRequest(-1));
  // The next call notices at once, and the report is out when it returns.
  EXPECT_EQ(Utf8(plugin->InfoText()), "");
  EXPECT_EQ(plugin->ServerProcessId(), 0);
  EXPECT_FALSE(plugin->IsInstantiated());
  // The report is queued for the GUI role and becomes visible here.
  RunGuiCommands();
  ASSERT_EQ(ShownCrashReports(), 1);
  EXPECT_EQ(mMessages.mShown.back(),
            std::string("2: Ouch. The plugin 'DISTRHO: 3BandEQ-vst' in track 03") + kCrashTail);
  // No name of the three channels is left.
  for (const TProcessPipeName& name :
       {plugin->CallChannelName(), plugin->AudioChannelName(), events}) {
    EXPECT_FALSE(PipeNameExists(name.mPath)) << Utf8(name.mPath);
    EXPECT_FALSE(PipeNameExists(name.mFirstEvent)) << Utf8(name.mFirstEvent);
    EXPECT_FALSE(PipeNameExists(name.mSecondEvent)) << Utf8(name.mSecondEvent);
  }
  // Later blocks pass as without a server; calls answer their defaults.
  const size_t requests = mServer.Requests().size();
  TBridgeBlock later(2, 2, 64);
  Block(*plugin, later, 64);
  // Checks the second output against the second input, so a copy of the first input into both
  // would fail.
  EXPECT_EQ(later.mOutputs[1], later.mInputs[1]);
  EXPECT_EQ(plugin->Latency(), 0);
  EXPECT_EQ(mServer.Requests().size(), requests);
  plugin->Unload();
  RunGuiCommands();
  // Unloading a plug-in whose server is already gone must not report the crash a second time.
  EXPECT_EQ(ShownCrashReports(), 1);
}

TEST_F(RemoteAudioPluginTest, TheReportNamesTheInstrumentOrTheFile) {
  struct TRow {
    int mTrack;
    int mInstrument;
    std::string mVendor;
    std::string mExpected;
  };
  // An instrument is shown as two hexadecimal digits counted from 0, so 10 becomes "0A"; a track
  // is shifted by one, so 4 becomes "05". With an empty vendor text the file's name takes its
  // place, and with neither track nor instrument the report says so.
  const TRow rows[] = {
      {-1, 10, "Maker: Synth", "Ouch. The plugin 'Maker: Synth' in instrument 0A"},
      {4, -1, "", "Ouch. The plugin 'Fake.so' in track 05"},
      {-1, -1, "X", "Ouch. The plugin 'X' (unknown track or instrument)"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.mExpected);
    mServer.mPlugin.mVendor = row.mVendor;
    const TPtr<TRemoteAudioPlugin> plugin = Load();
    ASSERT_TRUE(plugin);
    // The location must be known before the server dies, since the report is put together when the
    // loss is noticed.
    plugin->SetOwnerLocation(row.mTrack, row.mInstrument);
    // Dies during a GUI call: the call answers its default.
    mServer.mDieOnCode = kBridgeOpLatency;
    EXPECT_EQ(plugin->Latency(), 0);
    RunGuiCommands();
    ASSERT_FALSE(mMessages.mShown.empty());
    EXPECT_EQ(mMessages.mShown.back(), "2: " + row.mExpected + kCrashTail);
    // Cleared so that a latency request during the next load can't end that row's server.
    mServer.mDieOnCode = 0;
  }
  EXPECT_EQ(ShownCrashReports(), 3);
}

TEST_F(RemoteAudioPluginTest, AHangingServerGoesSilentThenIsKilled) {
  mServer.mPlugin.mInputBuses = {2};
  mServer.mPlugin.mOutputBuses = {2};
  const TPtr<TRemoteAudioPlugin> plugin = Load();
  ASSERT_TRUE(plugin);
  SetBridgeTimeouts({30, 5000});
  NeverAnswer(-1);
  TBridgeBlock first(2, 2, 256);
  Block(*plugin, first, 256);
  // After 30 ms without an answer the block gives up and clears its outputs.
  EXPECT_EQ(first.mOutputs[0], std::vector<float>(256, 0.0f));
  // The block gave up before the server's thread may have read its request.
  ASSERT_TRUE(mServer.WaitForRequest(-1));
  // Later blocks go silent without a request while the answer is missing.
  TBridgeBlock second(2, 2, 256);
  Block(*plugin, second, 256);
  EXPECT_EQ(second.mOutputs[1], std::vector<float>(256, 0.0f));
  // The second block must not write into a channel whose first request is still open, so the
  // server has seen just one.
  EXPECT_EQ(Count(-1), 1);
  // A missed audio deadline alone is no reason to kill; that takes the longer hang limit.
  EXPECT_EQ(mServer.Kills(), 0);
  // At the hang limit the server counts as dead.
  SetNow(Now() + 5000);
  // The check for a hanging server happens in a call outside the audio channel. It finds the limit
  // reached, kills the process and returns the default.
  EXPECT_EQ(Utf8(plugin->InfoText()), "");
  EXPECT_EQ(mServer.Kills(), 1);
  RunGuiCommands();
  EXPECT_EQ(ShownCrashReports(), 1);
  EXPECT_EQ(LogCount("stopped answering. Killing it."), 1);
}

TEST_F(RemoteAudioPluginTest, ALateAnswerOpensTheAudioChannelAgain) {
  mServer.mPlugin.mInputBuses = {2};
  mServer.mPlugin.mOutputBuses = {2};
  const TPtr<TRemoteAudioPlugin> plugin = Load();
  ASSERT_TRUE(plugin);
  SetBridgeTimeouts({30, 5000});
  // The first block's answer waits for the test; later ones come at once.
  TThreadEvent release;
  // Counted on the server's thread and read by the test, hence atomic.
  std::atomic<int> blocks{0};
  mServer.mHandlers[-1] = [&](const TRequest&, uint8_t* channel) {
    const bool first = blocks.fetch_add(1) == 0;
    if (first) release.Wait(10000);
    // Late and timely answers carry different values: a 7 in the second block would mean that the
    // old answer was taken for the new one.
    for (int n = 0; n < 256; ++n) {
      PutBridgeValue<float>(channel, BridgeBlockOutput(0) + 4 * n, first ? 7.0f : 9.0f);
    }
    return true;
  };
  TBridgeBlock missed(2, 2, 256);
  Block(*plugin, missed, 256);
  EXPECT_EQ(missed.mOutputs[0][0], 0.0f);
  // Read while the first block's answer is still held back, so one more than this is exactly the
  // late one.
  const int answers = mServer.Answers();
  release.Signal();
  // Waits for the answer itself and not merely for the release, as the next block would otherwise
  // still find the channel occupied.
  ASSERT_TRUE(mServer.WaitForAnswers(answers + 1));
  // The late answer came: the following block goes through.
  SetBridgeTimeouts({5000, 5000});
  TBridgeBlock answered(2, 2, 256);
  Block(*plugin, answered, 256);
  EXPECT_EQ(answered.mOutputs[0][10], 9.0f);
  // Two blocks at the server, the late one and this one: the client neither repeated nor dropped a
  // request.
  EXPECT_EQ(blocks.load(), 2);
  EXPECT_EQ(ShownCrashReports(), 0);
}

TEST_F(RemoteAudioPluginTest, FailedStartsSayWhyWithoutACrashReport) {
  // mSetUp brings about one fault. An empty mMessage means that no error may be shown at all,
  // which also rules out a crash report.
  struct TRow {
    const char* mName;
    std::function<void()> mSetUp;
    std::string mMessage;
  };
  const TRow rows[] = {
      {"no process", [&] { mServer.mFailStart = true; },
       "2: Internal Error: Failed to connect to the external audio plugin process (could not "
       "establish a connection to the server)."},
      {"ends before connecting", [&] { mServer.mDieOnCode = kBridgeOpConnect; },
       "2: Internal Error: Failed to connect to the external audio plugin process (could not "
       "establish a connection to the server)."},
      {"event channel too small for an event", [&] { mServer.mEventChannelSize = 8; },
       "2: Internal Error: Failed to connect to the external audio plugin process (failed to "
       "connect to the server's event queue pipe)."},
      {"ends while instantiating", [&] { mServer.mDieOnCode = kBridgeOpInstantiate; }, ""},
      {"plug-in fails", [&] { mServer.mPlugin.mSuccess = false; }, ""},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.mName);
    // Faults and messages of the previous row are taken back before the next fault is set, so the
    // rows don't depend on their order.
    mMessages.mShown.clear();
    mServer.mFailStart = false;
    mServer.mDieOnCode = 0;
    mServer.mPlugin.mSuccess = true;
    mServer.mEventChannelSize = 256;
    row.mSetUp();
    // Whatever the fault, the caller gets no plug-in object, not a half-loaded one.
    EXPECT_FALSE(Load());
    RunGuiCommands();
    if (row.mMessage.empty()) {
      EXPECT_EQ(Errors(), std::vector<std::string>());
    } else {
      EXPECT_EQ(Errors(), std::vector<std::string>{row.mMessage});
    }
  }
}

TEST_F(RemoteAudioPluginTest, AMissingServerProgramIsReportedOncePerProcess) {
  // The folder does not exist either, so the program can't be found whatever is installed on the
  // machine.
  const std::string missing = mFolder + "nowhere/AudioPluginServer64";
  SetBridgeServerProgramOverride(Text(missing));
  // The notice is given once per process, and another test may already have used it up.
  ResetBridgeMissingProgramNoticeForTesting();
  // Loading twice is the point: both attempts fail, but the user is told once.
  EXPECT_FALSE(Load());
  EXPECT_FALSE(Load());
  RunGuiCommands();
  // The missing file is noticed before a start is tried.
  EXPECT_EQ(mServer.Starts(), 0);
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_EQ(Errors()[0],
            "2: Failed to access the executable file: '" + missing +
                "', which is necessary to load the given plugin.\n\nPlease try to reinstall the "
                "application, using the latest installer from "
                "https://www.velmora.example/plexa/download!");
}

// ---- the host's bridged branch

TEST_F(RemoteAudioPluginTest, TheHostBridgesThroughTheClient) {
  // Connects the client to the host. Without it the host can't create a plug-in that needs the
  // bridge, as the last check after the exit shows.
  BridgeHostingModuleInit();
  TPtr<VelmoraTest::TTablePluginHost> host(new VelmoraTest::TTablePluginHost());
  // The host's table names the files that need a server; "/p/Here.so" is not in it and is created
  // in this process.
  host->mBridged.push_back("/p/Old.so");
  const TPtr<TAudioPlugin> bridged = host->CreatePlugin(Text("/p/Old.so"));
  ASSERT_TRUE(bridged);
  EXPECT_TRUE(bridged->IsBridged());
  EXPECT_NE(dynamic_cast<TRemoteAudioPlugin*>(bridged.Get()), nullptr);
  const TPtr<TAudioPlugin> local = host->CreatePlugin(Text("/p/Here.so"));
  ASSERT_TRUE(local);
  EXPECT_FALSE(local->IsBridged());
  BridgeHostingModuleExit();
  EXPECT_FALSE(host->CreatePlugin(Text("/p/Old.so")));
}

// ---- real time

TEST_F(RemoteAudioPluginTest, ABridgedBlockAllocatesAndLocksNothing) {
  mServer.mPlugin.mInputBuses = {2};
  mServer.mPlugin.mOutputBuses = {2};
  const TPtr<TRemoteAudioPlugin> plugin = Load();
  ASSERT_TRUE(plugin);
  // Every block waits for its answer, however loaded the machine.
  SetBridgeTimeouts({60000, 60000});
  TBridgeBlock block(2, 2, 256);
  const TAudioTimeInfo time;
  constexpr int kBlocks = 20;
  // Allocations and locks are counted between Begin() and End(), so registering the thread and the
  // first block stay outside.
  const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    TScopedInstanceContext context(mInstance.Index());
    mInstance.Manager().RegisterCurrentThread(kThreadRoleAudio);
    // An unmeasured block first, so that costs which arise once don't count against the steady
    // state. It is the extra one in the count of kBlocks + 1 at the end.
    plugin->ProcessBlock(block.mInputPointers.data(), block.mOutputPointers.data(), time, 256);
    probe.Begin();
    for (int i = 0; i < kBlocks; ++i) {
      plugin->ProcessBlock(block.mInputPointers.data(), block.mOutputPointers.data(), time, 256);
      plugin->SetParameterValue(1, 0.5f);
    }
    probe.End();
    mInstance.Manager().UnregisterCurrentThread(kThreadRoleAudio);
  });
  EXPECT_EQ(counts.mAllocations, 0u);
  EXPECT_EQ(counts.mLocks, 0u);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // One signal and one wait per exchange at the most.
  if (counts.mSystemCallsWatched) {
    // Each round makes two exchanges, a block and a parameter change, and each exchange may take
    // two system calls: 2 * 2 * 20 = 80.
    EXPECT_LE(counts.mSystemCalls, uint64_t(2 * 2 * kBlocks)) << counts.mSystemCallsSeen;
  }
#endif
  // The fake's default block writes 1000 * (k + 1) + n, so output 1, frame 3 is 2000 + 3 = 2003.
  // It proves that the measured blocks really crossed.
  EXPECT_EQ(block.mOutputs[1][3], 2003.0f);
  EXPECT_EQ(Count(-1), kBlocks + 1);
}

// A plug-in announcing a new latency and new buses from inside its process
// call names the Audio role; the re-reads, the rebuilt caches, the log line
// and the listeners' new buffers all wait for the GUI role.
TEST_F(RemoteAudioPluginTest, LatencyAndBusChangesFromABlockWaitForTheGuiRole) {
  const TPtr<TRemoteAudioPlugin> plugin = Load();
  ASSERT_TRUE(plugin);
  SetBridgeTimeouts({60000, 60000});
  Reply(kBridgeOpLatency, [](uint8_t* r) { PutBridgeValue<int32_t>(r, 8, 64); });
  const VelmoraTest::TListBangCount latencyChanges(plugin->LatencyChangedObservable());
  const TBusNoticeReader notices(*plugin);
  std::atomic<int> blocks{0};
  mServer.mHandlers[-1] = [&](const TRequest&, uint8_t*) {
    // The first block is the unmeasured one, so the events come with the second, inside the
    // measured part.
    if (++blocks == 2) {
      // Changed before the event goes out, so that the client finds three buses whenever it asks
      // again.
      mServer.mPlugin.mOutputBuses = {2, 2, 2};
      EXPECT_TRUE(mServer.SendEvent(kBridgeEventLatencyChanged, kThreadRoleAudio));
      EXPECT_TRUE(mServer.SendEvent(kBridgeEventBusSetupChanged, kThreadRoleAudio));
    }
    return true;
  };
  const int latencyAsks = Count(kBridgeOpLatency);
  const int outputsBefore = plugin->NumOutputs();
  TBridgeBlock block(2, 2, 256);
  const TAudioTimeInfo time;
  const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    TScopedInstanceContext context(mInstance.Index());
    mInstance.Manager().RegisterCurrentThread(kThreadRoleAudio);
    TThreadCommunicator& communicator = *TThreadCommunicator::Instance();
    plugin->ProcessBlock(block.mInputPointers.data(), block.mOutputPointers.data(), time, 256);
    // Empties the Audio role's queue before measuring, so that leftovers from loading are not
    // counted as costs of the events.
    communicator.ProcessCommands();
    probe.Begin();
    // The block the events come in, then the Audio role's commands, as the
    // engine runs them.
    plugin->ProcessBlock(block.mInputPointers.data(), block.mOutputPointers.data(), time, 256);
    // Handling the events on this role may do no more than pass them on to the GUI role; the
    // checks below show that nothing was asked, logged or announced here.
    communicator.ProcessCommands();
    probe.End();
    mInstance.Manager().UnregisterCurrentThread(kThreadRoleAudio);
  });
  // Without the second block no event was sent, and the checks for "nothing happened" would pass
  // for the wrong reason.
  ASSERT_EQ(blocks.load(), 2);
  EXPECT_EQ(counts.mAllocations, 0u);
  EXPECT_EQ(counts.mLocks, 0u);
  EXPECT_EQ(Count(kBridgeOpLatency), latencyAsks);
  EXPECT_EQ(LogCount("requested bus setup changes"), 0);
  // Still at its starting value: the listeners have not even heard the first notice.
  EXPECT_EQ(notices.mBefore, -1);

  RunGuiCommands();
  // One question and one notice, so the change is handled once although it passed through two
  // queues.
  EXPECT_EQ(Count(kBridgeOpLatency), latencyAsks + 1);
  EXPECT_EQ(latencyChanges.mCount, 1);
  EXPECT_EQ(notices.mBefore, outputsBefore);
  EXPECT_EQ(notices.mAfter, 3);
  EXPECT_EQ(LogCount("requested bus setup changes"), 1);
}

}  // namespace

}  // namespace velmora
