/*
 * Runs the plug-in server as a real process and speaks its protocol through a raw client, checking
 * the records that come back. Calls and audio blocks travel on two separate channels, while events
 * arrive on a third whose names stand in the connect record. The usual order is start, connect,
 * instantiate, work, release and quit; tests of faults, hangs and a vanished client break off on
 * purpose. Results are compared with a plug-in loaded in the test's own process or with known
 * values, and endings are judged by exit status and by whether channel names are left.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "foundation/files/Directory.h"
#include "foundation/files/File.h"
#include "foundation/system/SystemServices.h"
#include "hosting/server/PluginServer.h"
#include "hosting/server/RawBridgeClient.h"
#include "hosting/vst/VstTestSupport.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace velmora {

namespace {

using VelmoraTest::AnyNameLeft;
using VelmoraTest::TestPlugPath;
using VelmoraTest::Text;
using VelmoraTest::TRawBridgeClient;
using VelmoraTest::TTestBlock;
using VelmoraTest::Utf8;

const std::string& kLimiter = VelmoraTest::kLimiterPlugin;
const std::string& kEqualizer = VelmoraTest::kEqualizerPlugin;
const std::string& kNekobi = VelmoraTest::kNekobiPlugin;
constexpr int kRate = VelmoraTest::kServerTestRate;
constexpr int kFrames = kBridgeMaxFrames;

double Level(const std::vector<float>& signal, double frequency) {
  return VelmoraTest::ToneLevel(signal, frequency, kRate);
}

// Offsets count bytes from the start of the record, hence the steps of 4 between neighbouring
// values.
int32_t IntAt(const uint8_t* record, int offset) { return GetBridgeValue<int32_t>(record, offset); }
float FloatAt(const uint8_t* record, int offset) { return GetBridgeValue<float>(record, offset); }

// The index of the parameter of that name (by operation 38), -1 for none.
int ParameterIndex(TRawBridgeClient& client, const std::string& name) {
  // A refused call is taken as the end of the parameters, and 64 caps the search; a name at a
  // higher index would not be found.
  for (int index = 0; index < 64; ++index) {
    if (!client.Call(kBridgeOpParameterName, [&](uint8_t* record) {
          PutBridgeValue<int32_t>(record, kBridgeArg0, index);
        })) {
      return -1;
    }
    if (Utf8(GetBridgeText(client.CallRecord() + kBridgeParameterDescription,
                           kBridgeParameterName)) == name) {
      return index;
    }
  }
  return -1;
}

// Runs a mono signal through the channels in blocks; the first output's
// frames.
std::vector<float> RunBridged(TRawBridgeClient& client, const std::vector<float>& input, int inputs,
                              int outputs) {
  std::vector<float> result;
  std::vector<std::vector<float>> out{size_t(outputs)};
  // Each input channel gets the same samples. A last block that isn't full stays padded with
  // zeros: two and a half blocks of input make three calls, and the final resize cuts the result
  // back to two and a half. With 0 inputs the signal sets only the length; at least one output is
  // needed, because out[0] is read.
  for (size_t start = 0; start < input.size(); start += kFrames) {
    std::vector<std::vector<float>> in(size_t(inputs), std::vector<float>(kFrames, 0.0f));
    for (std::vector<float>& channel : in) {
      std::copy_n(input.begin() + long(start), std::min(input.size() - start, size_t(kFrames)),
                  channel.begin());
    }
    if (!client.Block(in, out, kFrames)) {
      // Hands back what came before the failure, so callers compare the size with the input's to
      // notice it.
      return result;
    }
    result.insert(result.end(), out[0].begin(), out[0].end());
  }
  result.resize(input.size());
  return result;
}

// An instance to compare with, the test's own thread its GUI role, and a
// temporary folder with a blank in its name for the servers.
class PluginServerTest : public VelmoraTest::TVstTest {
 protected:
  // A server connected and holding the plug-in.
  void Open(TRawBridgeClient& client, const std::string& path) {
    // The order is fixed: each step needs the one before. A failed ASSERT leaves only this helper,
    // not the test calling it.
    ASSERT_TRUE(client.Start());
    ASSERT_TRUE(client.Connect());
    ASSERT_TRUE(client.Instantiate(path));
    ASSERT_EQ(client.Reply()[kBridgeReplySuccess], 1) << path;
  }

  // The client's last calls; the server then ends by itself.
  static void Quit(TRawBridgeClient& client) {
    // Release comes first so the plug-in is gone before the server is told to end. The exit status
    // is read only after WIFEXITED, as it has no meaning for a process ended by a signal.
    EXPECT_TRUE(client.Call(kBridgeOpRelease));
    EXPECT_TRUE(client.Call(kBridgeOpQuit));
    const int status = client.WaitForEnd();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == TPluginServer::kExitQuit) << status;
    EXPECT_TRUE(client.NoNameLeft());
  }

  // Must stay above mTempFolder, which refers to its path; members are initialised in the order of
  // their declaration.
  VelmoraTest::TServerTempFolder mServerTemp{mFolder, "with blank"};
  const std::string& mTempFolder = mServerTemp.Path();
};

TEST(PluginServerArgumentsTest, SevenArgumentsAreTakenAsTheyCome) {
  const char* blanks = "/PipeMemory-1 with blank";
  // The program name plus seven arguments give the count 8: the client's process number, then
  // path, first event and second event for the call channel and the same three for the audio
  // channel.
  const char* good[] = {"server", "4711", blanks, "T-1", "W-1", "/PipeMemory-2", "T-2", "W-2"};
  TPluginServerArguments arguments;
  ASSERT_TRUE(ParsePluginServerArguments(8, good, arguments));
  EXPECT_EQ(arguments.mClientProcess, 4711);
  EXPECT_EQ(Utf8(arguments.mCallChannel.mPath), blanks);
  EXPECT_EQ(Utf8(arguments.mCallChannel.mSecondEvent), "W-1");
  EXPECT_EQ(Utf8(arguments.mAudioChannel.mPath), "/PipeMemory-2");
  EXPECT_EQ(Utf8(arguments.mAudioChannel.mFirstEvent), "T-2");

  const struct {
    const char* mClient;
    int mCount;
  } bad[] = {{"4711", 7}, {"0", 8}, {"-3", 8}, {"47x", 8}, {"", 8}, {"99999999999", 8}};
  // Everything else in the row is acceptable, so each refusal comes from the client number or the
  // count: zero, a negative, trailing letters, no digits, or more than a 32-bit int holds. The
  // first row passes a good number but a count one short.
  for (const auto& row : bad) {
    const char* argv[] = {"server", row.mClient, "a", "b", "c", "d", "e", "f"};
    EXPECT_FALSE(ParsePluginServerArguments(row.mCount, argv, arguments)) << row.mClient;
  }
}

TEST_F(PluginServerTest, ChannelsNotMadeByTheNamedClientAreRefused) {
  // The server is told another process made the channels.
  TStringList sleepFor;
  sleepFor.Append(Text("600"));
  // A living process that isn't the channels' maker, so the number is valid and only the ownership
  // is wrong.
  const pid_t other = StartProcess(Text("/bin/sleep"), sleepFor);
  ASSERT_GT(other, 0);
  TRawBridgeClient client;
  ASSERT_TRUE(client.Start(other));
  const int status = client.WaitForEnd();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == TPluginServer::kExitChannelsRefused)
      << status;
  EXPECT_TRUE(KillProcess(other));
}

TEST_F(PluginServerTest, TheEqualizerGivesTheSamplesItGivesInProcess) {
  TRawBridgeClient client;
  Open(client, kEqualizer);
  const uint8_t* reply = client.Reply();
  EXPECT_EQ(Utf8(GetBridgeText(reply, kBridgeReplyName)), "3BandEQ-vst");
  EXPECT_EQ(Utf8(GetBridgeText(reply, kBridgeReplyVendorName)), "DISTRHO: 3BandEQ-vst");
  EXPECT_EQ(Utf8(GetBridgeText(reply, kBridgeReplyShellListPath)), "");
  EXPECT_EQ(reply[kBridgeReplyIsSynth], 0);
  EXPECT_EQ(reply[kBridgeReplyCanReplace], 1);
  EXPECT_EQ(IntAt(reply, kBridgeReplyNumParameters), 6);
  ASSERT_TRUE(client.Call(kBridgeOpNumInputs));
  EXPECT_EQ(IntAt(client.CallRecord(), kBridgeArg0), 1);
  ASSERT_TRUE(client.Call(kBridgeOpInputChannels));
  EXPECT_EQ(IntAt(client.CallRecord(), kBridgeArg1), 2);
  // Its information says what the client shows it as: bridged.
  ASSERT_TRUE(client.Call(kBridgeOpInfoText));
  EXPECT_NE(Utf8(GetBridgeText(client.CallRecord(), kBridgeArg0)).find("IsBridged: 'YES'"),
            std::string::npos);

  // Uses the rate and block length of the bridged run, as different ones could change the samples.
  TPtr<TVstPlug> local = Load(kEqualizer, "", kRate, kFrames);
  ASSERT_TRUE(local);
  const int master = ParameterIndex(client, "Master");
  ASSERT_GE(master, 0);
  ASSERT_TRUE(client.SetParameter(master, 0.75f, kThreadRoleGui));
  local->SetParameterValue(master, 0.75f);
  ASSERT_TRUE(client.Call(kBridgeOpGetParameterValue, [&](uint8_t* record) {
    PutBridgeValue<int32_t>(record, kBridgeArg0, master);
  }));
  EXPECT_EQ(FloatAt(client.CallRecord(), kBridgeArg1), local->GetParameterValue(master));

  const std::vector<float> noise = VelmoraTest::TestNoise(size_t(kRate) / 4);
  const std::vector<float> bridged = RunBridged(client, noise, 2, 2);
  ASSERT_EQ(bridged.size(), noise.size());
  std::vector<float> inProcess;
  // Cuts and pads the noise just as RunBridged does, because the comparison below asks for equal
  // samples without tolerance.
  for (size_t start = 0; start < noise.size(); start += kFrames) {
    TTestBlock block(2, 2, kFrames);
    for (std::vector<float>& channel : block.mInputs) {
      std::copy_n(noise.begin() + long(start), std::min(noise.size() - start, size_t(kFrames)),
                  channel.begin());
    }
    local->ProcessBlock(block.Inputs(), block.Outputs(), TAudioTimeInfo(), kFrames);
    inProcess.insert(inProcess.end(), block.mOutputs[0].begin(), block.mOutputs[0].end());
  }
  inProcess.resize(noise.size());
  EXPECT_EQ(bridged, inProcess);
  // Two silent results would be equal too, so the tone level shows that sound came through.
  EXPECT_GT(Level(bridged, 1000.0), 0.0);
  Quit(client);
}

TEST_F(PluginServerTest, TheLimiterTellsItsLatencyAndItsChunkCrossesInTemporaryFiles) {
#if defined(__SANITIZE_ADDRESS__)
  __lsan::ScopedDisabler lsp;  // the in-process instance below leaks a little
#endif
  TRawBridgeClient client;
  Open(client, kLimiter);
  // It tells its latency once it has settled on its settings.
  std::vector<std::vector<float>> outputs(2);
  // A silent block makes the plug-in run once; its latency is asked for only afterwards.
  ASSERT_TRUE(
      client.Block({std::vector<float>(kFrames), std::vector<float>(kFrames)}, outputs, kFrames));
  ASSERT_TRUE(client.Call(kBridgeOpLatency));
  EXPECT_EQ(IntAt(client.CallRecord(), kBridgeArg0), 240);
  ASSERT_TRUE(client.Call(kBridgeOpUsesChunks));
  EXPECT_EQ(client.CallRecord()[kBridgeArg0], 1);

  // Out through a file of the server's, which the client deletes.
  const auto getChunk = [&](std::vector<char>& bytes) {
    // The bytes come back through a parameter because ASSERT can only be used in a function
    // returning void.
    ASSERT_TRUE(client.Call(kBridgeOpGetChunk));
    const std::string path = Utf8(GetBridgeText(client.CallRecord(), kBridgeArg0));
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // file lies in the server's temporary folder.
    ASSERT_EQ(path.rfind(mTempFolder + "/", 0), 0u) << path;
    const std::string text = VelmoraTest::ReadFileText(path);
    bytes.assign(text.begin(), text.end());
    EXPECT_EQ(unlink(path.c_str()), 0);
  };
  std::vector<char> first;
  getChunk(first);
  ASSERT_FALSE(first.empty());

  // A value moved, then the chunk back in through a file of the client's,
  // gone as soon as the answer came: the server read it before.
  ASSERT_TRUE(client.SetParameter(0, 0.9f, kThreadRoleGui));
  std::vector<char> moved;
  getChunk(moved);
  // Proves that the chunk depends on the moved value; without it, equality with the first chunk at
  // the end would show nothing.
  EXPECT_NE(moved, first);
  const std::string in = mFolder + "/chunk in.tmp";
  VelmoraTest::WriteFileBytes(in, std::vector<uint8_t>(first.begin(), first.end()));
  ASSERT_TRUE(client.Call(kBridgeOpSetChunk,
                          [&](uint8_t* record) { PutBridgeText(record, kBridgeArg0, Text(in)); }));
  EXPECT_EQ(unlink(in.c_str()), 0);
  std::vector<char> back;
  getChunk(back);
  EXPECT_EQ(back, first);
  Quit(client);
}

TEST_F(PluginServerTest, NekobiPlaysTheNoteOfTheAudioChannelAt440Hz) {
  TRawBridgeClient client;
  Open(client, kNekobi);
  EXPECT_EQ(client.Reply()[kBridgeReplyIsSynth], 1);
  // Queued on the audio channel before any block runs, so the first block already plays it. The
  // bytes are a MIDI note-on for key 69, the A at 440 Hz, with velocity 100.
  ASSERT_TRUE(client.Call(
      kBridgeOpQueueMidiEvent,
      [](uint8_t* record) {
        record[kBridgeMidiBytes] = 0x90;
        record[kBridgeMidiBytes + 1] = 69;
        record[kBridgeMidiBytes + 2] = 100;
        PutBridgeValue<int32_t>(record, kBridgeMidiFrameOffset, 0);
        PutBridgeValue<int32_t>(record, kBridgeMidiFlag, 1);
      },
      kThreadRoleAudio, true));
  const std::vector<float> output = RunBridged(client, std::vector<float>(size_t(kRate) / 2), 0, 1);
  ASSERT_EQ(output.size(), size_t(kRate) / 2);
  // Leaves out the first eighth of a second, so the note's onset does not blur the measurement.
  const std::vector<float> held(output.begin() + kRate / 8, output.end());
  const double at440 = Level(held, 440.0);
  EXPECT_GT(at440, 0.0);
  // 415.3 and 466.2 are the semitones next to 440 and 220 is the octave below, so a note off by
  // one key fails here.
  for (double other : {220.0, 330.0, 415.3, 466.2, 554.4}) {
    EXPECT_GT(at440, Level(held, other)) << other;
  }
  Quit(client);
}

TEST_F(PluginServerTest, AShellListsItsSubPluginsInAUtf8File) {
  TRawBridgeClient client;
  Open(client, TestPlugPath("VelmoraTestPlugShell"));
  // A shell's reply names a list file, where the equalizer's gives an empty path. The list holds
  // one decimal number per line, and deleting the file is up to the client.
  const std::string path = Utf8(GetBridgeText(client.Reply(), kBridgeReplyShellListPath));
  ASSERT_EQ(path.rfind(mTempFolder + "/", 0), 0u) << path;
  // As the wrapper names them: what operation 16 takes back.
  EXPECT_EQ(VelmoraTest::ReadFileText(path),
            std::to_string(0x53756231) + "\n" + std::to_string(0x53756232) + "\n");
  EXPECT_EQ(unlink(path.c_str()), 0);
  Quit(client);
}

TEST_F(PluginServerTest, AutomationGoesBackToTheRoleOfTheCallThatCausedIt) {
  TRawBridgeClient client;
  Open(client, TestPlugPath("VelmoraTestPlugAutomates"));
  const struct {
    TThreadRole mRole;
    bool mOnAudioChannel;
    float mValue;
  } rows[] = {{kThreadRoleFile, false, 0.75f},
              {kThreadRoleGui, false, 0.5f},
              {kThreadRoleAudio, true, 0.25f}};
  // Events pile up in the client over the whole loop, so the expected total grows by one per row.
  size_t count = 0;
  for (const auto& row : rows) {
    ASSERT_TRUE(client.SetParameter(1, row.mValue, row.mRole, row.mOnAudioChannel));
    // Answered by the client's event thread before the call came back.
    const std::vector<TRawBridgeClient::TEvent> events = client.Events();
    ASSERT_EQ(events.size(), ++count) << row.mRole;
    const uint8_t* event = events.back().data();
    EXPECT_EQ(IntAt(event, kBridgeEventType), kBridgeEventParameterAutomated);
    EXPECT_EQ(IntAt(event, kBridgeEventRole), row.mRole);
    EXPECT_EQ(IntAt(event, kBridgeEventArguments), 0);  // the current program
    EXPECT_EQ(IntAt(event, kBridgeEventArguments + 4), 0);
    EXPECT_EQ(FloatAt(event, kBridgeEventArguments + 8), row.mValue);
  }
  // Nobody needs the event channel's names once the plug-in is there.
  EXPECT_FALSE(AnyNameLeft(client.EventName()));
  Quit(client);
}

TEST_F(PluginServerTest, CallsWithoutAPluginAnswerZerosAndTheServerEndsAfterQuit) {
  TRawBridgeClient client;
  ASSERT_TRUE(client.Start());
  ASSERT_TRUE(client.Connect());
  // The 1234 already in the answer's place makes sure that the 0 is written by the server and not
  // left over.
  ASSERT_TRUE(client.Call(kBridgeOpLatency, [](uint8_t* record) {
    PutBridgeValue<int32_t>(record, kBridgeArg0, 1234);
  }));
  EXPECT_EQ(IntAt(client.CallRecord(), kBridgeArg0), 0);
  // A plug-in that does not load: success 0, the server goes on.
  ASSERT_TRUE(client.Instantiate(mFolder + "/missing.so"));
  EXPECT_EQ(client.Reply()[kBridgeReplySuccess], 0);
  ASSERT_TRUE(client.Call(kBridgeOpNumOutputs));
  EXPECT_EQ(IntAt(client.CallRecord(), kBridgeArg0), 0);
  std::vector<std::vector<float>> outputs(2);
  ASSERT_TRUE(client.Block({std::vector<float>(kFrames, 0.5f)}, outputs, kFrames));
  EXPECT_EQ(outputs[1], std::vector<float>(kFrames, 0.0f));
  Quit(client);
}

TEST_F(PluginServerTest, TheServerEndsWhenItsClientIsGoneAndLeavesNoName) {
  // A client in a process of its own that connects and then ends.
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t clientProcess = fork();
  ASSERT_GE(clientProcess, 0);
  // The child reports through the pipe instead of using test macros, whose failures would be
  // recorded in the child only.
  if (clientProcess == 0) {
    close(report[0]);
    // Never deleted, and _exit runs no destructors either, so nothing in the child removes the
    // names; that is left to the server.
    TRawBridgeClient* client = new TRawBridgeClient();
    bool connected = client->Start() && client->Call(kBridgeOpConnect);
    std::string text = connected ? std::to_string(client->Server()) : "0";
    // Three lines per channel, here for calls and audio and below for events; with the process
    // number in front that makes ten lines.
    for (const TProcessPipeName* name : {&client->CallName(), &client->AudioName()}) {
      text += "\n" + Utf8(name->mPath) + "\n" + Utf8(name->mFirstEvent) + "\n" +
              Utf8(name->mSecondEvent);
    }
    const uint8_t* record = client->CallRecord();
    text += "\n" + Utf8(GetBridgeText(record, kBridgeConnectEventPath)) + "\n" +
            Utf8(GetBridgeText(record, kBridgeConnectEventFirst)) + "\n" +
            Utf8(GetBridgeText(record, kBridgeConnectEventSecond)) + "\n";
    ssize_t written = write(report[1], text.data(), text.size());
    _exit(written == ssize_t(text.size()) ? 0 : 1);  // names and server left as they are
  }
  // The parent's copy of the writing end must be closed, or the read loop would never see the end
  // of the data.
  close(report[1]);
  std::string text;
  char buffer[512];
  for (ssize_t got; (got = read(report[0], buffer, sizeof(buffer))) > 0;) {
    text.append(buffer, size_t(got));
  }
  close(report[0]);
  int status = 0;
  ASSERT_EQ(waitpid(clientProcess, &status, 0), clientProcess);
  std::vector<std::string> lines;
  // Only text closed by a line break becomes a line, which is why the child ends its report with
  // one.
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
       start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  ASSERT_EQ(lines.size(), 10u) << text;
  const pid_t server = pid_t(std::stoi(lines[0]));
  ASSERT_GT(server, 0);
  // Not our child: its end is watched through a handle of its own.
  EXPECT_TRUE(VelmoraTest::ProcessEnds(server));
  for (size_t channel = 0; channel < 3; ++channel) {
    const TProcessPipeName name{Text(lines[1 + 3 * channel]), Text(lines[2 + 3 * channel]),
                                Text(lines[3 + 3 * channel])};
    EXPECT_FALSE(AnyNameLeft(name)) << lines[1 + 3 * channel];
  }
}

TEST_F(PluginServerTest, APluginFaultEndsTheServerInsteadOfBeingCaught) {
  const struct {
    const char* mPlug;
    bool mSignal;
  } rows[] = {{"VelmoraTestPlugCrashesInProcess", true},
              {"VelmoraTestPlugOverflowsInProcess", true},
              {"VelmoraTestPlugThrowsInProcess", false}};
  for (const auto& row : rows) {
    TRawBridgeClient client;
    Open(client, TestPlugPath(row.mPlug));
    std::vector<std::vector<float>> outputs(2);
    EXPECT_FALSE(
        client.Block({std::vector<float>(kFrames), std::vector<float>(kFrames)}, outputs, kFrames))
        << row.mPlug;
    const int status = client.WaitForEnd();
    if (row.mSignal) {
      // Killed by the fault, or ended by the sanitizer's report of it.
      EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0))
          << row.mPlug << " " << status;
    } else {
      // An exception is turned into an exit code of its own, unlike the crash and the overflow,
      // which end the process abnormally.
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == TPluginServer::kExitPluginFault)
          << row.mPlug << " " << status;
    }
    EXPECT_TRUE(client.NoNameLeft()) << row.mPlug;
  }
}

TEST_F(PluginServerTest, ABlockThatNeverReturnsHoldsNeitherTheCallsNorTheNames) {
  TRawBridgeClient client;
  Open(client, TestPlugPath("VelmoraTestPlugHangsInProcess"));
  std::vector<std::vector<float>> outputs(2);
  // The last argument limits the wait, so the test gets control back while the server's audio side
  // is still stuck.
  EXPECT_FALSE(client.Block({std::vector<float>(kFrames), std::vector<float>(kFrames)}, outputs,
                            kFrames, 200));
  // The call channel is served all the same.
  ASSERT_TRUE(client.Call(kBridgeOpNumOutputs));
  EXPECT_EQ(IntAt(client.CallRecord(), kBridgeArg0), 1);
  ASSERT_TRUE(client.Call(kBridgeOpOutputChannels));
  EXPECT_EQ(IntAt(client.CallRecord(), kBridgeArg1), 2);
  // The client gives up on it as on a dead one.
  client.Kill();
  EXPECT_TRUE(client.NoNameLeft());
}

TEST_F(PluginServerTest, TheEditorsCallsDriveItsWindowAndTheServerReportsOpenAndClose) {
  TRawBridgeClient client;
  // Open would start the normal server; this one uses the bookkeeping editor, whose window needs
  // no display.
  ASSERT_TRUE(client.Start(0, VELMORA_EDITOR_STAND_IN_SERVER));
  ASSERT_TRUE(client.Connect());
  ASSERT_TRUE(client.Instantiate(kEqualizer));
  ASSERT_EQ(client.Reply()[kBridgeReplySuccess], 1);
  ASSERT_EQ(client.Reply()[kBridgeReplyOwnEditor], 1);
  const auto move = [&](int32_t x, int32_t y) {
    return client.Call(kBridgeOpMoveEditor, [x, y](uint8_t* record) {
      PutBridgeValue<int32_t>(record, kBridgeArg0, x);
      PutBridgeValue<int32_t>(record, kBridgeArg1, y);
    });
  };
  const auto position = [&] {
    // EXPECT because the lambda returns a value, which ASSERT does not allow.
    EXPECT_TRUE(client.Call(kBridgeOpEditorPosition));
    return std::pair(IntAt(client.CallRecord(), kBridgeArg0),
                     IntAt(client.CallRecord(), kBridgeArg1));
  };
  const auto open = [&] {
    return client.Call(kBridgeOpOpenEditor, [](uint8_t* record) {
      // The 64-bit parent is written as a low and a high half. The bookkeeping editor's window id
      // adds both and 1: 0x00400005 + 2 + 1 = 0x00400008, so a lost half would show in the opened
      // event.
      PutBridgeValue<uint32_t>(record, kBridgeOpenEditorParent, 0x00400005u);
      PutBridgeValue<uint32_t>(record, kBridgeOpenEditorParent + 4, 2u);
    });
  };
  // Returns a copy, so a pointer from data() holds only until the end of the same statement.
  const auto lastEvent = [&] { return client.Events().back(); };
  EXPECT_EQ(position(), std::pair(-1, -1));  // never shown

  // Opened: reported within the call, to the caller's role, with the window.
  ASSERT_TRUE(open());
  ASSERT_EQ(client.Events().size(), 1u);
  EXPECT_EQ(IntAt(lastEvent().data(), kBridgeEventType), kBridgeEventEditorOpened);
  EXPECT_EQ(IntAt(lastEvent().data(), kBridgeEventRole), kThreadRoleGui);
  EXPECT_EQ(IntAt(lastEvent().data(), kBridgeEventArguments), 0x00400005 + 2 + 1);
  // No position was stored yet, so the editor places itself at 100, 100.
  EXPECT_EQ(position(), std::pair(100, 100));
  ASSERT_TRUE(move(300, 200));
  EXPECT_EQ(position(), std::pair(300, 200));
  // Opening an open one tells the client again, which may have missed it;
  // the window stays.
  ASSERT_TRUE(open());
  ASSERT_EQ(client.Events().size(), 2u);
  EXPECT_EQ(IntAt(lastEvent().data(), kBridgeEventType), kBridgeEventEditorOpened);
  EXPECT_EQ(position(), std::pair(300, 200));
  // The client's keyboard access is not echoed back.
  ASSERT_TRUE(client.Call(kBridgeOpEditorKeyboardAccess, [](uint8_t* record) { record[8] = 1; }));
  EXPECT_EQ(client.Events().size(), 2u);

  // Closed: reported with where the window stood, which is kept for the
  // next opening; a move while closed is kept too.
  ASSERT_TRUE(client.Call(kBridgeOpCloseEditor));
  ASSERT_EQ(client.Events().size(), 3u);
  EXPECT_EQ(IntAt(lastEvent().data(), kBridgeEventType), kBridgeEventEditorClosed);
  EXPECT_EQ(IntAt(lastEvent().data(), kBridgeEventArguments), 300);
  EXPECT_EQ(IntAt(lastEvent().data(), kBridgeEventArguments + 4), 200);
  ASSERT_TRUE(client.Call(kBridgeOpCloseEditor));
  EXPECT_EQ(client.Events().size(), 3u);
  ASSERT_TRUE(move(40, 50));
  EXPECT_EQ(position(), std::pair(40, 50));
  ASSERT_TRUE(open());
  EXPECT_EQ(position(), std::pair(40, 50));
  // Releasing the plug-in takes its window along.
  ASSERT_TRUE(client.Call(kBridgeOpRelease));
  // Three events so far, one for the reopening and one for the close that the release caused.
  ASSERT_EQ(client.Events().size(), 5u);
  EXPECT_EQ(IntAt(lastEvent().data(), kBridgeEventType), kBridgeEventEditorClosed);
  EXPECT_TRUE(client.Call(kBridgeOpQuit));
  const int status = client.WaitForEnd();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == TPluginServer::kExitQuit) << status;
}

}  // namespace

}  // namespace velmora
