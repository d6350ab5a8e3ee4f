/*
 * Plays the client's half of the plug-in bridge for tests, over shared memory with a pair of
 * signals per channel. Start makes the call and audio channels and launches the server, Connect
 * learns the event channel from the server's reply and starts a thread on it, and after that Call
 * and Block each write a request, signal it and read the answer from the same memory. Each channel
 * holds one request at a time, so two threads may work at once only if they keep to different
 * channels. The received events are the state shared between the event thread and the test,
 * guarded by a mutex.
 */
#include "hosting/server/RawBridgeClient.h"

#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "foundation/system/SystemServices.h"
#include "foundation/threads/Timers.h"
#include "support/TestText.h"

namespace velmora::VelmoraTest {

namespace {

bool SemaphoreExists(const TString& name) {
  struct stat info;
  // glibc keeps a named semaphore as a file "sem.<name>" in /dev/shm, so stat finds it without
  // opening it. An empty name counts as absent.
  return !name.IsEmpty() && stat(("/dev/shm/sem." + Utf8(name)).c_str(), &info) == 0;
}

}  // namespace

std::vector<float> TestNoise(size_t frames) {
  std::vector<float> noise(frames);
  uint32_t seed = 7;
  for (float& sample : noise) {
    // Unsigned arithmetic wraps modulo 2^32, so the fixed seed gives the same sequence on every
    // run.
    seed = seed * 1664525u + 1013904223u;
    sample = float(int32_t(seed)) / 4.0e9f;
  }
  return noise;
}

TServerTempFolder::TServerTempFolder(const std::string& parent, const std::string& name)
    : mPath(parent + (!parent.empty() && parent.back() == '/' ? "" : "/") + name) {
  // The result is ignored, so a folder that is already there is simply used again.
  mkdir(mPath.c_str(), 0700);
  const char* previous = getenv("TMPDIR");
  // An unset TMPDIR and an empty one are told apart, so that the destructor can restore either
  // exactly.
  mHadPrevious = previous != nullptr;
  mPrevious = previous ? previous : "";
  setenv("TMPDIR", mPath.c_str(), 1);
}

TServerTempFolder::~TServerTempFolder() {
  if (mHadPrevious) {
    setenv("TMPDIR", mPrevious.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
}

std::string PluginServerPath() { return VELMORA_PLUGIN_SERVER; }

bool AnyNameLeft(const TProcessPipeName& name) {
  return (!name.mPath.IsEmpty() && MappingFileExists(name.mPath)) ||
         SemaphoreExists(name.mFirstEvent) || SemaphoreExists(name.mSecondEvent);
}

TRawBridgeClient::TRawBridgeClient() = default;

TRawBridgeClient::~TRawBridgeClient() {
  mRunning.store(false);
  if (mEventThread.joinable()) {
    // The thread reads mEvent, so it has to be finished before the channels are closed below. It
    // sees the cleared flag after its current wait slice at the latest.
    mEventThread.join();
  }
  Kill();
  for (TProcessPipe* channel : {&mCall, &mAudio, &mEvent}) {
    channel->RemoveNames();
    channel->Close();
  }
}

bool TRawBridgeClient::Start(pid_t client, const std::string& program) {
  if (!mCall.Create(kBridgeCallChannelSize) || !mAudio.Create(kBridgeAudioChannelSize)) {
    return false;
  }
  // Copies are kept because NoNameLeft still checks these names after the channels have dropped
  // them.
  mCallName = mCall.Name();
  mAudioName = mAudio.Name();
  TStringList arguments;
  // The server gets seven arguments: the client's process id, then memory path, first event and
  // second event for the call channel, and the same three for the audio channel.
  arguments.Append(Text(std::to_string(client != 0 ? client : getpid())));
  for (const TProcessPipeName* name : {&mCallName, &mAudioName}) {
    arguments.Append(name->mPath);
    arguments.Append(name->mFirstEvent);
    arguments.Append(name->mSecondEvent);
  }
  mServer = StartProcess(Text(program), arguments);
  return mServer > 0;
}

bool TRawBridgeClient::Connect() {
  if (!Call(kBridgeOpConnect)) {
    return false;
  }
  // Read before any further call, since the next Call zeroes this record.
  mEventName = {GetBridgeText(CallRecord(), kBridgeConnectEventPath),
                GetBridgeText(CallRecord(), kBridgeConnectEventFirst),
                GetBridgeText(CallRecord(), kBridgeConnectEventSecond)};
  // The server has both channels open: their names can go.
  mCall.RemoveNames();
  mAudio.RemoveNames();
  if (!mEvent.Open(mEventName) || mEvent.PeerProcessId() != mServer) {
    return false;
  }
  // Set before the thread starts, otherwise ServeEvents could find it false and return at once.
  mRunning.store(true);
  mEventThread = std::thread([this] { ServeEvents(); });
  return true;
}

bool TRawBridgeClient::Instantiate(const std::string& path, int sampleRate, bool activate,
                                   const std::string& shellName) {
  return Call(kBridgeOpInstantiate, [&](uint8_t* record) {
    PutBridgeValue<int32_t>(record, kBridgeInstantiateArchitecture, 1);
    PutBridgeText(record, kBridgeInstantiatePath, Text(path));
    PutBridgeText(record, kBridgeInstantiateShellName, Text(shellName));
    PutBridgeValue<int32_t>(record, kBridgeInstantiateActivate, activate ? 1 : 0);
    PutBridgeValue<int32_t>(record, kBridgeInstantiateSampleRate, sampleRate);
    PutBridgeValue<int32_t>(record, kBridgeInstantiateMaxBlockSize, kBridgeMaxFrames);
    record[kBridgeInstantiateAutoSuspend] = 1;
    record[kBridgeInstantiateMultiProcessors] = 1;
  });
}

bool TRawBridgeClient::ServerRunning() const {
  // Left unreaped, so that WaitForEnd still gets its status.
  siginfo_t info = {};
  // With WNOHANG, waitid also succeeds when nothing has ended and then leaves si_pid at 0. A
  // server that has ended puts its id there.
  return mServer > 0 && waitid(P_PID, id_t(mServer), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == 0;
}

bool TRawBridgeClient::Exchange(TProcessPipe& channel, int sliceMs, int limitMs) {
  channel.SignalRequest();
  const TMillisecondTimer waited;
  // Waiting in slices lets a dead server be noticed after one slice instead of after the whole
  // limit.
  while (!channel.WaitForAnswer(sliceMs)) {
    if (!ServerRunning() || waited.ElapsedMs() > float(limitMs)) {
      return false;
    }
  }
  return true;
}

bool TRawBridgeClient::Call(int32_t code, const TWrite& write, TThreadRole role,
                            bool onAudioChannel, int limitMs) {
  TProcessPipe& channel = onAudioChannel ? mAudio : mCall;
  uint8_t* record = onAudioChannel ? AudioRecord() : CallRecord();
  if (onAudioChannel) {
    PutBridgeValue<int32_t>(AudioChannel(), kBridgeAudioRequestKind, kBridgeAudioRequestCall);
  }
  // Clears request and reply together, so that no value from an earlier call can pass for this
  // one's answer.
  std::memset(record, 0, kBridgeInstantiateReply + kBridgeInstantiateReplySize);
  PutBridgeValue<int32_t>(record, kBridgeCallCode, code);
  PutBridgeValue<int32_t>(record, kBridgeCallRole, role);
  if (write) {
    write(record);
  }
  return Exchange(channel, onAudioChannel ? kBridgeAudioWaitSliceMs : kBridgeCallWaitSliceMs,
                  limitMs);
}

bool TRawBridgeClient::SetParameter(int index, float value, TThreadRole role, bool onAudioChannel) {
  return Call(
      kBridgeOpSetParameterValue,
      [&](uint8_t* record) {
        PutBridgeValue<int32_t>(record, kBridgeArg0, index);
        PutBridgeValue<float>(record, kBridgeArg1, value);
      },
      role, onAudioChannel);
}

bool TRawBridgeClient::Block(const std::vector<std::vector<float>>& inputs,
                             std::vector<std::vector<float>>& outputs, int frames, int limitMs) {
  uint8_t* channel = AudioChannel();
  PutBridgeValue<int32_t>(channel, kBridgeAudioRequestKind, kBridgeAudioRequestBlock);
  PutBridgeTimeInfo(channel, TAudioTimeInfo());
  PutBridgeValue<int32_t>(channel, kBridgeBlockFrames, frames);
  PutBridgeValue<int32_t>(channel, kBridgeBlockInputCount, int32_t(inputs.size()));
  PutBridgeValue<int32_t>(channel, kBridgeBlockOutputCount, int32_t(outputs.size()));
  // Each input must hold at least `frames` samples. With 64 frames, 256 bytes are copied per
  // channel.
  for (size_t k = 0; k < inputs.size(); ++k) {
    std::memcpy(channel + BridgeBlockInput(int(k)), inputs[k].data(),
                sizeof(float) * size_t(frames));
  }
  for (size_t k = 0; k < outputs.size(); ++k) {
    std::memset(channel + BridgeBlockOutput(int(k)), 0, sizeof(float) * size_t(frames));
  }
  if (!Exchange(mAudio, kBridgeAudioWaitSliceMs, limitMs)) {
    return false;
  }
  // Reached only after an answer, so a failed block leaves the caller's outputs as they were.
  for (size_t k = 0; k < outputs.size(); ++k) {
    outputs[k].resize(size_t(frames));
    std::memcpy(outputs[k].data(), channel + BridgeBlockOutput(int(k)),
                sizeof(float) * size_t(frames));
  }
  return true;
}

void TRawBridgeClient::ServeEvents() {
  while (mRunning.load()) {
    // The signals run the other way round on this channel: the server's event arrives as an
    // "answer", and the "request" sent below acknowledges it.
    if (!mEvent.WaitForAnswer(kBridgeCallWaitSliceMs)) {
      continue;
    }
    TEvent event;
    // Copied out before the acknowledgement, after which the server may write its next event over
    // the record.
    std::memcpy(event.data(), mEvent.Data(), event.size());
    {
      std::lock_guard<std::mutex> lock(mEventsLock);
      mEvents.push_back(event);
    }
    mEventArrived.notify_all();
    mEvent.SignalRequest();
  }
}

std::vector<TRawBridgeClient::TEvent> TRawBridgeClient::Events() const {
  std::lock_guard<std::mutex> lock(mEventsLock);
  return mEvents;
}

bool TRawBridgeClient::WaitForEvents(size_t count) const {
  std::unique_lock<std::mutex> lock(mEventsLock);
  // The predicate is checked before sleeping too, so events that came earlier count.
  return mEventArrived.wait_for(lock, std::chrono::milliseconds(kLimitMs),
                                [&] { return mEvents.size() >= count; });
}

int TRawBridgeClient::WaitForEnd(int limitMs) {
  if (mServer <= 0) {
    return -1;
  }
  if (!ProcessEnds(mServer, limitMs)) {
    return -1;
  }
  int status = 0;
  // The process has already ended, so this doesn't block; it collects the status and frees the
  // process id.
  const pid_t reaped = waitpid(mServer, &status, 0);
  // Once reaped, the id may be given to another process, so Kill and the destructor must not use
  // it.
  mServer = 0;
  return reaped > 0 ? status : -1;
}

void TRawBridgeClient::Kill() {
  if (mServer > 0) {
    KillProcess(mServer);
    mServer = 0;
  }
}

bool TRawBridgeClient::NoNameLeft() const {
  return !AnyNameLeft(mCallName) && !AnyNameLeft(mAudioName) && !AnyNameLeft(mEventName);
}

bool ProcessEnds(pid_t process, int limitMs) {
  // A pidfd works for processes that aren't children, and it turns readable when the process ends
  // without reaping it, which leaves the status for waitpid.
  const int handle = int(syscall(SYS_pidfd_open, process, 0));
  if (handle < 0) {
    return true;  // gone already
  }
  pollfd end = {handle, POLLIN, 0};
  const bool ended = poll(&end, 1, limitMs) == 1;
  close(handle);
  return ended;
}

}  // namespace velmora::VelmoraTest
