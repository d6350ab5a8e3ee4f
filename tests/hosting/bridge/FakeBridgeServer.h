#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/system/ProcessPipe.h"
#include "hosting/bridge/BridgeProtocol.h"

namespace velmora::VelmoraTest {

// A plug-in server of the bridge as threads of the test process, started
// through the client's process seam: it opens the client's two channels
// from the arguments as a server does, makes the event channel, records
// every request and answers from its tables. Its "process" is this one:
// it runs until it ends after operation 6, dies or is killed.
class TFakeBridgeServer {
 public:
  // One request as it arrived: the channel's whole memory.
  struct TRequest {
    bool mAudioChannel = false;
    int32_t mKind = 0;  // audio channel only: call or block
    int32_t mCode = 0;
    int32_t mRole = 0;
    std::vector<uint8_t> mBytes;

    // The call record (offset 0 = the code) or, for a block, the channel.
    const uint8_t* Record() const {
      return mBytes.data() +
             (mAudioChannel && mKind == kBridgeAudioRequestCall ? kBridgeAudioRecord : 0);
    }
  };
  // What the server does with a request: writes its reply into the record
  // (for a block: the channel); false keeps it unanswered.
  using THandler = std::function<bool(const TRequest& request, uint8_t* record)>;

  TFakeBridgeServer();
  ~TFakeBridgeServer();
  TFakeBridgeServer(const TFakeBridgeServer&) = delete;
  TFakeBridgeServer& operator=(const TFakeBridgeServer&) = delete;

  // ---- what the server answers
  // A plug-in that loads: names, counts and flags of the instantiate
  // reply, buses "1 input bus of 2, 1 output bus of 2" unless set.
  struct TPlugin {
    std::string mName = "Fake";
    std::string mVendor = "Maker: Fake";
    std::string mProduct = "Fake Product";
    std::string mShellListPath;
    bool mSuccess = true;
    bool mIsSynth = false;
    bool mCanReplace = true;
    int32_t mParameters = 4;
    int32_t mPrograms = 2;
    bool mOwnPrograms = true;
    bool mOwnEditor = false;
    std::vector<int32_t> mInputBuses = {2};
    std::vector<int32_t> mOutputBuses = {2};
  };
  TPlugin mPlugin;
  // Replies by operation code, before the defaults; a block (code -1) by
  // default writes output k, frame n as 1000 * (k + 1) + n.
  std::map<int32_t, THandler> mHandlers;

  // ---- what happened
  std::vector<TRequest> Requests() const;
  std::vector<int32_t> Codes() const;
  // The last request with the code (-1: the last block); empty bytes when
  // none came.
  TRequest Last(int32_t code) const;
  std::vector<std::string> Arguments() const { return mArguments; }
  int Starts() const { return mStarts.load(); }
  // The size the channels opened with, in usable bytes.
  int64_t CallChannelSize() const { return mCallSize; }
  int64_t AudioChannelSize() const { return mAudioSize; }
  TProcessPipeName EventChannelName() const { return mEventName; }

  // Waits until a request with the code arrived (true) or the time ran out.
  bool WaitForRequest(int32_t code, int milliseconds = 5000);
  // Waits until the server has answered that many requests in all.
  bool WaitForAnswers(int count, int milliseconds = 5000);
  int Answers() const;

  // ---- faults and events
  // The process ends at once: no more answers, the client's seam says it is
  // gone. Its event channel's names stay, as a dead process leaves them.
  void Die();
  bool IsRunning() const;
  int Kills() const { return mKills.load(); }
  // Sends an event from the calling thread and waits for the client's
  // acknowledgement; false when it did not come.
  bool SendEvent(int32_t type, int32_t role, int32_t a0 = 0, int32_t a1 = 0, float a2 = 0.0f);
  // A request with this code ends the server before it answers.
  std::atomic<int32_t> mDieOnCode{0};
  // Starting fails: the client sees no process.
  bool mFailStart = false;
  // The usable bytes of the event channel the server makes.
  int64_t mEventChannelSize = 256;

 private:
  static pid_t Start(const TString& program, const TStringList& arguments);
  static bool IsProcessAlive(pid_t process);
  static bool Kill(pid_t process);
  struct TSession;
  void Serve(TSession& session, TProcessPipe& channel, bool audio);
  static void End(TSession& session);
  bool Answer(const TRequest& request, uint8_t* record);
  void Stop();

  static TFakeBridgeServer* spCurrent;
  mutable std::mutex mMutex;
  std::condition_variable mArrived;
  std::vector<TRequest> mRequests;
  int mAnswers = 0;
  std::vector<std::string> mArguments;
  std::atomic<int> mStarts{0};
  std::atomic<int> mKills{0};
  int64_t mCallSize = 0;
  int64_t mAudioSize = 0;
  TProcessPipeName mEventName;
  // Servers of every start, each with its channels; the last one is the
  // running one.
  struct TSession {
    std::atomic<bool> mRunning{true};
    TProcessPipe mCall;
    TProcessPipe mAudio;
    TProcessPipe mEvent;
    std::thread mCallThread;
    std::thread mAudioThread;
  };
  std::vector<std::unique_ptr<TSession>> mSessions;
  mutable std::mutex mSessionMutex;
  std::mutex mEventMutex;
};

}  // namespace velmora::VelmoraTest
