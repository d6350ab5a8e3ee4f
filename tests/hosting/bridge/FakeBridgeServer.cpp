/*
 * Plays the server process inside the test process. Start takes the place of launching a program:
 * it opens the client's call and audio pipes, creates the event pipe and runs one thread per
 * request pipe. Each thread waits for a request, records a copy, lets a test's handler or the
 * built-in answer write the reply into the same memory, and signals the client. Tests watch the
 * recorded requests and answer count under mMutex, while mSessionMutex guards the list of
 * sessions. Ending a session just clears its running flag; the threads notice that themselves and
 * are joined in Stop.
 */
#include "hosting/bridge/FakeBridgeServer.h"

#include <unistd.h>

#include <cstring>

#include "hosting/bridge/RemoteAudioPlugin.h"
#include "support/TestText.h"

namespace velmora::VelmoraTest {

// The process functions are static and receive no object, so they find the server through this
// pointer. Only one fake can therefore be in use at a time.
TFakeBridgeServer* TFakeBridgeServer::spCurrent = nullptr;

namespace {

void PutText(uint8_t* record, int offset, const std::string& text) {
  PutBridgeText(record, offset, Text(text));
}

// What a server answers when the test gave no handler: zeros and empty
// texts where the operation has a reply.
void WriteDefaultReply(int32_t code, uint8_t* record) {
  // A reply overwrites the request in place. Where argument 0 carries an index, such as the bus or
  // the parameter, the answer goes into argument 1; otherwise it goes into argument 0. Texts are
  // written even when empty, because the old bytes would be read as a text otherwise.
  switch (code) {
    case kBridgeOpInfoText:
    case kBridgeOpCurrentProgramName:
    case kBridgeOpPresetFolder:
    case kBridgeOpBankFolder:
    case kBridgeOpBankWildcard:
    case kBridgeOpProgramWildcard:
    case kBridgeOpGetChunk: PutBridgeText(record, kBridgeArg0, TString()); break;
    case kBridgeOpCurrentProgram:
    case kBridgeOpLatency:
    case kBridgeOpNumInputs:
    case kBridgeOpNumOutputs: PutBridgeValue<int32_t>(record, kBridgeArg0, 0); break;
    case kBridgeOpCanBeAutomated:
    case kBridgeOpUsesChunks:
    case kBridgeOpNoSoundInStop:
    case kBridgeOpReceivesMidi: record[kBridgeArg0] = 0; break;
    case kBridgeOpGetParameterValue: PutBridgeValue<float>(record, kBridgeArg1, 0.0f); break;
    case kBridgeOpHasParameterTextConversion: record[kBridgeArg1] = 0; break;
    case kBridgeOpInputChannels:
    case kBridgeOpOutputChannels: PutBridgeValue<int32_t>(record, kBridgeArg1, 0); break;
    case kBridgeOpParameterDisplay:
    case kBridgeOpProgramName:
    case kBridgeOpInputName:
    case kBridgeOpOutputName: PutBridgeText(record, kBridgeArg1, TString()); break;
    case kBridgeOpParameterName:
      // Clears 4104 + 4 bytes: the texts, value and flags, then the count of value names and the
      // first unit of the list. The rest of the list needs no clearing with a count of 0.
      std::memset(record + kBridgeParameterDescription, 0, kBridgeParameterValueNames + 4);
      break;
    case kBridgeOpSetParameterFromText: record[kBridgeSetFromTextAccepted] = 0; break;
    case kBridgeOpParameterValueToText:
      PutBridgeText(record, kBridgeValueToTextText, TString());
      break;
    case kBridgeOpTextToParameterValue: record[kBridgeTextToValueConverted] = 0; break;
    default: break;
  }
}

}  // namespace

TFakeBridgeServer::TFakeBridgeServer() {
  spCurrent = this;
  SetBridgeServerProcessFunctions({&Start, &IsProcessAlive, &Kill});
}

TFakeBridgeServer::~TFakeBridgeServer() {
  // Joins the threads while spCurrent and the process functions are still in place.
  Stop();
  SetBridgeServerProcessFunctions({nullptr, nullptr, nullptr});
  spCurrent = nullptr;
}

void TFakeBridgeServer::Stop() {
  // Tells all sessions to end before waiting for the first one, so their threads wind down side by
  // side. The joins must precede clear(), as destroying a thread that is still joinable terminates
  // the program.
  for (const std::unique_ptr<TSession>& pSession : mSessions) End(*pSession);
  for (const std::unique_ptr<TSession>& pSession : mSessions) {
    if (pSession->mCallThread.joinable()) pSession->mCallThread.join();
    if (pSession->mAudioThread.joinable()) pSession->mAudioThread.join();
    // A real server removes its event channel's names when it ends; the
    // client removes those a dead one left.
    pSession->mEvent.RemoveNames();
  }
  mSessions.clear();
}

pid_t TFakeBridgeServer::Start(const TString& /*program*/, const TStringList& arguments) {
  TFakeBridgeServer& server = *spCurrent;
  // Counted before anything can fail, so failed attempts are included.
  server.mStarts.fetch_add(1);
  if (server.mFailStart) {
    return 0;
  }
  server.mArguments.clear();
  for (const TString& argument : arguments) server.mArguments.push_back(Utf8(argument));
  // Arguments 1 to 3 name the call pipe and 4 to 6 the audio pipe; argument 0 is recorded but not
  // used here. A result of 0 reports a failed start.
  if (arguments.Count() != 7) {
    return 0;
  }
  auto pSession = std::make_unique<TSession>();
  if (!pSession->mCall.Open({arguments[1], arguments[2], arguments[3]}) ||
      !pSession->mAudio.Open({arguments[4], arguments[5], arguments[6]}) ||
      !pSession->mEvent.Create(server.mEventChannelSize)) {
    return 0;
  }
  server.mCallSize = pSession->mCall.Size();
  server.mAudioSize = pSession->mAudio.Size();
  // Set before the threads start, because the answer to kBridgeOpConnect reads it on one of them.
  server.mEventName = pSession->mEvent.Name();
  // Moving the unique_ptr into the list later leaves the session at its address, so the threads
  // can keep this pointer.
  TSession* pRaw = pSession.get();
  pSession->mCallThread = std::thread([&server, pRaw] { server.Serve(*pRaw, pRaw->mCall, false); });
  pSession->mAudioThread =
      std::thread([&server, pRaw] { server.Serve(*pRaw, pRaw->mAudio, true); });
  std::lock_guard<std::mutex> lock(server.mSessionMutex);
  server.mSessions.push_back(std::move(pSession));
  // The test's own process id serves as a valid one; the functions that receive it ignore it.
  return getpid();
}

bool TFakeBridgeServer::IsProcessAlive(pid_t /*process*/) {
  return spCurrent && spCurrent->IsRunning();
}

bool TFakeBridgeServer::IsRunning() const {
  std::lock_guard<std::mutex> lock(mSessionMutex);
  // The newest session speaks for the server, so after a restart an earlier, ended one doesn't
  // matter.
  return !mSessions.empty() && mSessions.back()->mRunning.load();
}

void TFakeBridgeServer::End(TSession& session) { session.mRunning.store(false); }

bool TFakeBridgeServer::Kill(pid_t /*process*/) {
  if (!spCurrent) return false;
  spCurrent->mKills.fetch_add(1);
  spCurrent->Die();
  return true;
}

void TFakeBridgeServer::Die() {
  std::lock_guard<std::mutex> lock(mSessionMutex);
  // Neither joins the threads nor removes the event names. Like a crashed process it leaves them
  // behind, until Stop.
  if (!mSessions.empty()) End(*mSessions.back());
}

void TFakeBridgeServer::Serve(TSession& session, TProcessPipe& channel, bool audio) {
  while (session.mRunning.load()) {
    // On a pipe opened from this side the calls work in reverse: WaitForAnswer waits for the
    // client's request and SignalRequest announces the reply. The short wait lets the loop look at
    // the running flag again even when no request comes.
    if (!channel.WaitForAnswer(5)) {
      continue;
    }
    if (!session.mRunning.load()) {
      break;
    }
    TRequest request;
    request.mAudioChannel = audio;
    const auto* pMemory = static_cast<const uint8_t*>(channel.Data());
    // Copies the whole channel before the answer overwrites it, so tests can examine the request
    // later.
    request.mBytes.assign(pMemory, pMemory + channel.Size());
    if (audio) {
      request.mKind = GetBridgeValue<int32_t>(pMemory, kBridgeAudioRequestKind);
    }
    if (audio && request.mKind == kBridgeAudioRequestBlock) {
      // A block carries no operation code, so -1 stands for it in mDieOnCode, mHandlers and
      // Answer.
      request.mCode = -1;
      request.mRole = kThreadRoleAudio;
    } else {
      request.mCode = GetBridgeValue<int32_t>(request.Record(), kBridgeCallCode);
      request.mRole = GetBridgeValue<int32_t>(request.Record(), kBridgeCallRole);
    }
    // Dead before anyone sees the request arrive.
    const bool dies = request.mCode == mDieOnCode.load();
    if (dies) {
      End(session);
    }
    {
      std::lock_guard<std::mutex> lock(mMutex);
      mRequests.push_back(request);
      mArrived.notify_all();
    }
    // Leaves without a signal, so the client gets no answer to this request.
    if (dies) {
      break;
    }
    // Operations sent through the audio channel have their record 16 bytes in, behind the request
    // kind. Block offsets count from the start of the channel, like those of the call channel's
    // records.
    auto* pRecord = static_cast<uint8_t*>(channel.Data()) +
                    (audio && request.mKind == kBridgeAudioRequestCall ? kBridgeAudioRecord : 0);
    // A handler that returns false withholds the reply but keeps the server running. The second
    // check drops a reply when the session was ended while it was being prepared.
    if (!Answer(request, pRecord) || !session.mRunning.load()) {
      continue;
    }
    channel.SignalRequest();
    {
      std::lock_guard<std::mutex> lock(mMutex);
      // Counted after the signal, so the client may already have moved on. A test that needs the
      // count should use WaitForAnswers instead of reading it at once.
      ++mAnswers;
      mArrived.notify_all();
    }
    // Quit is answered first; clearing the flag then ends the thread of the other channel as well.
    if (request.mCode == kBridgeOpQuit) {
      End(session);
    }
  }
}

bool TFakeBridgeServer::Answer(const TRequest& request, uint8_t* record) {
  // A test's handler replaces the built-in answer completely, including the one for blocks.
  const auto handler = mHandlers.find(request.mCode);
  if (handler != mHandlers.end()) {
    return handler->second(request, record);
  }
  const TPlugin& plugin = mPlugin;
  switch (request.mCode) {
    case -1: {
      const int frames = GetBridgeValue<int32_t>(record, kBridgeBlockFrames);
      const int outputs = GetBridgeValue<int32_t>(record, kBridgeBlockOutputCount);
      for (int k = 0; k < outputs; ++k) {
        for (int n = 0; n < frames; ++n) {
          // Sample values tell output and frame: output 1, frame 3 becomes 2003. They start at
          // 1000, apart from the low values TBridgeBlock gives its first inputs.
          PutBridgeValue<float>(record, BridgeBlockOutput(k) + 4 * n, float(1000 * (k + 1) + n));
        }
      }
      return true;
    }
    case kBridgeOpConnect: {
      const TProcessPipeName name = mEventName;
      PutBridgeText(record, kBridgeConnectEventPath, name.mPath);
      PutBridgeText(record, kBridgeConnectEventFirst, name.mFirstEvent);
      PutBridgeText(record, kBridgeConnectEventSecond, name.mSecondEvent);
      return true;
    }
    case kBridgeOpInstantiate: {
      uint8_t* pReply = record + kBridgeInstantiateReply;
      // The reply fields that are not set below, such as kBridgeReplyEnforceStereo, then read as
      // 0.
      std::memset(pReply, 0, kBridgeInstantiateReplySize);
      pReply[kBridgeReplySuccess] = plugin.mSuccess ? 1 : 0;
      PutText(pReply, kBridgeReplyName, plugin.mName);
      PutText(pReply, kBridgeReplyVendorName, plugin.mVendor);
      PutText(pReply, kBridgeReplyProductName, plugin.mProduct);
      PutText(pReply, kBridgeReplyShellListPath, plugin.mShellListPath);
      pReply[kBridgeReplyIsSynth] = plugin.mIsSynth;
      pReply[kBridgeReplyCanReplace] = plugin.mCanReplace;
      PutBridgeValue<int32_t>(pReply, kBridgeReplyNumParameters, plugin.mParameters);
      PutBridgeValue<int32_t>(pReply, kBridgeReplyNumPrograms, plugin.mPrograms);
      pReply[kBridgeReplyAutoSuspend] = 1;
      pReply[kBridgeReplyMultiProcessors] = 1;
      pReply[kBridgeReplyOwnPrograms] = plugin.mOwnPrograms;
      pReply[kBridgeReplyOwnEditor] = plugin.mOwnEditor;
      return true;
    }
    case kBridgeOpNumInputs:
    case kBridgeOpNumOutputs: {
      const auto& buses =
          request.mCode == kBridgeOpNumInputs ? plugin.mInputBuses : plugin.mOutputBuses;
      PutBridgeValue<int32_t>(record, kBridgeArg0, int32_t(buses.size()));
      return true;
    }
    case kBridgeOpInputChannels:
    case kBridgeOpOutputChannels: {
      const auto& buses =
          request.mCode == kBridgeOpInputChannels ? plugin.mInputBuses : plugin.mOutputBuses;
      const int32_t bus = GetBridgeValue<int32_t>(record, kBridgeArg0);
      // With buses of 2 and 1 channels, bus 1 gives 1 and bus 2 gives 0. The sign is tested first
      // because -1 would turn into a huge index.
      PutBridgeValue<int32_t>(record, kBridgeArg1,
                              bus >= 0 && size_t(bus) < buses.size() ? buses[size_t(bus)] : 0);
      return true;
    }
    default: WriteDefaultReply(request.mCode, record); return true;
  }
}

std::vector<TFakeBridgeServer::TRequest> TFakeBridgeServer::Requests() const {
  std::lock_guard<std::mutex> lock(mMutex);
  // Returns a copy, so the caller can walk through it while the threads add more.
  return mRequests;
}

std::vector<int32_t> TFakeBridgeServer::Codes() const {
  std::vector<int32_t> codes;
  for (const TRequest& request : Requests()) codes.push_back(request.mCode);
  return codes;
}

TFakeBridgeServer::TRequest TFakeBridgeServer::Last(int32_t code) const {
  const std::vector<TRequest> requests = Requests();
  for (auto it = requests.rbegin(); it != requests.rend(); ++it) {
    if (it->mCode == code) return *it;
  }
  // A code that never arrived gives a default request, not an error.
  return TRequest();
}

bool TFakeBridgeServer::WaitForRequest(int32_t code, int milliseconds) {
  std::unique_lock<std::mutex> lock(mMutex);
  // Searches the whole history, so a request from before the call satisfies it at once. To wait
  // for a repeated operation, count answers instead.
  return mArrived.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] {
    for (const TRequest& request : mRequests) {
      if (request.mCode == code) return true;
    }
    return false;
  });
}

bool TFakeBridgeServer::WaitForAnswers(int count, int milliseconds) {
  std::unique_lock<std::mutex> lock(mMutex);
  return mArrived.wait_for(lock, std::chrono::milliseconds(milliseconds),
                           [&] { return mAnswers >= count; });
}

int TFakeBridgeServer::Answers() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mAnswers;
}

bool TFakeBridgeServer::SendEvent(int32_t type, int32_t role, int32_t a0, int32_t a1, float a2) {
  // Held until the client has acknowledged, so that a second event can't overwrite the first in
  // the shared memory.
  std::lock_guard<std::mutex> lock(mEventMutex);
  TProcessPipe* pChannel = nullptr;
  {
    // Released before the wait below, since IsRunning and Die need this lock and could be called
    // meanwhile. The pointer stays good as long as Stop doesn't run.
    std::lock_guard<std::mutex> sessions(mSessionMutex);
    if (mSessions.empty()) return false;
    pChannel = &mSessions.back()->mEvent;
  }
  TProcessPipe& channel = *pChannel;
  auto* pMemory = static_cast<uint8_t*>(channel.Data());
  PutBridgeValue<int32_t>(pMemory, kBridgeEventType, type);
  PutBridgeValue<int32_t>(pMemory, kBridgeEventRole, role);
  PutBridgeValue<int32_t>(pMemory, kBridgeArg0, a0);
  PutBridgeValue<int32_t>(pMemory, kBridgeArg1, a1);
  PutBridgeValue<float>(pMemory, kBridgeArg2, a2);
  channel.SignalRequest();
  // This side created the event pipe, so here the calls have their plain meaning: signal the
  // event, then wait for the client. False means that it didn't respond in time.
  return channel.WaitForAnswer(5000);
}

}  // namespace velmora::VelmoraTest
