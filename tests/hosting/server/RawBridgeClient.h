#pragma once

#include <sys/types.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/system/ProcessPipe.h"
#include "foundation/threads/ThreadRole.h"
#include "hosting/bridge/BridgeProtocol.h"

namespace velmora::VelmoraTest {

inline constexpr int kServerTestRate = 48000;
// Noise in -0.5 .. 0.5, the same every time.
std::vector<float> TestNoise(size_t frames);

// Servers started while it lives make their temporary files in a folder
// "<parent>/<name>" (a name with a blank shows that paths cross whole).
class TServerTempFolder {
 public:
  TServerTempFolder(const std::string& parent, const std::string& name);
  ~TServerTempFolder();
  TServerTempFolder(const TServerTempFolder&) = delete;
  TServerTempFolder& operator=(const TServerTempFolder&) = delete;

  const std::string& Path() const { return mPath; }

 private:
  std::string mPath;
  std::string mPrevious;
  bool mHadPrevious = false;
};

// The path of this build's plug-in server program.
std::string PluginServerPath();

// True while any of the pipe's names (memory or either event) exists.
bool AnyNameLeft(const TProcessPipeName& name);

// The client side of the bridge, written out by hand against the wire
// format: it makes the two channels, starts the real server with them,
// makes calls, exchanges blocks and records the server's events (each
// answered at once, as the real client does). Every wait ends when the
// server's process does, or after kLimitMs.
class TRawBridgeClient {
 public:
  using TWrite = std::function<void(uint8_t* record)>;
  using TEvent = std::array<uint8_t, kBridgeEventRecordSize>;

  // A sanitizer build's server on a loaded machine has taken over 20 s to
  // start and answer; a hang still ends well within the suite's time-out.
  static constexpr int kLimitMs = 60000;

  TRawBridgeClient();
  // Stops the event thread, kills a server still running and removes
  // every name it knows.
  ~TRawBridgeClient();
  TRawBridgeClient(const TRawBridgeClient&) = delete;
  TRawBridgeClient& operator=(const TRawBridgeClient&) = delete;

  // Makes the channels and starts the server (the build's unless named),
  // telling it that `client` (0: this process) made them.
  bool Start(pid_t client = 0, const std::string& program = PluginServerPath());
  // Operation 5, then opens the event channel the server names and answers
  // its events.
  bool Connect();
  // Operation 16 with the plug-in and its reply at the reply's offset.
  bool Instantiate(const std::string& path, int sampleRate = 48000, bool activate = true,
                   const std::string& shellName = "");

  // A call on the call channel (the record at its start) or, with
  // `onAudioChannel`, at byte 16 of the audio channel; false when the
  // server ended or took longer than the limit.
  bool Call(int32_t code, const TWrite& write = TWrite(), TThreadRole role = kThreadRoleGui,
            bool onAudioChannel = false, int limitMs = kLimitMs);
  // Operation 44.
  bool SetParameter(int index, float value, TThreadRole role = kThreadRoleGui,
                    bool onAudioChannel = false);
  // The record of the last call on the channel.
  uint8_t* CallRecord() const { return static_cast<uint8_t*>(mCall.Data()); }
  uint8_t* AudioRecord() const { return static_cast<uint8_t*>(mAudio.Data()) + kBridgeAudioRecord; }
  uint8_t* AudioChannel() const { return static_cast<uint8_t*>(mAudio.Data()); }
  const uint8_t* Reply() const { return CallRecord() + kBridgeInstantiateReply; }

  // One block: channel k of `inputs` into slot k, the outputs' slots
  // zeroed, frames announced; the outputs' first frames come back.
  bool Block(const std::vector<std::vector<float>>& inputs,
             std::vector<std::vector<float>>& outputs, int frames, int limitMs = kLimitMs);

  std::vector<TEvent> Events() const;
  // Waits until at least `count` events arrived.
  bool WaitForEvents(size_t count) const;

  // Waits for the server's end (reaping it); its wait status, or -1 when it
  // still runs after the milliseconds.
  int WaitForEnd(int limitMs = kLimitMs);
  void Kill();

  pid_t Server() const { return mServer; }
  const TProcessPipeName& CallName() const { return mCallName; }
  const TProcessPipeName& AudioName() const { return mAudioName; }
  const TProcessPipeName& EventName() const { return mEventName; }
  // The names of all three channels, none left: what a clean end leaves.
  bool NoNameLeft() const;

 private:
  bool ServerRunning() const;
  bool Exchange(TProcessPipe& channel, int sliceMs, int limitMs);
  void ServeEvents();

  TProcessPipe mCall;
  TProcessPipe mAudio;
  TProcessPipe mEvent;
  TProcessPipeName mCallName;
  TProcessPipeName mAudioName;
  TProcessPipeName mEventName;
  pid_t mServer = 0;
  std::thread mEventThread;
  std::atomic<bool> mRunning{false};
  mutable std::mutex mEventsLock;
  mutable std::condition_variable mEventArrived;
  std::vector<TEvent> mEvents;
};

// Whether the process (a child or not) ends within the milliseconds; one
// already gone counts as ended.
bool ProcessEnds(pid_t process, int limitMs = TRawBridgeClient::kLimitMs);

}  // namespace velmora::VelmoraTest
