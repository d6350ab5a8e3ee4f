// A plug-in server that hangs on its way out: it serves the call channel as
// the real one does, but after answering operation 6 it does not end until
// its client does. The watchdog tests run it in place of the real program.

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <thread>

#include "hosting/server/PluginServer.h"

int main(int argc, char** argv) {
  using namespace velmora;
  TPluginServerArguments arguments;
  if (!ParsePluginServerArguments(argc, argv, arguments)) {
    return TPluginServer::kExitBadArguments;
  }
  TPtr<TPluginServer> server(new TPluginServer());
  TProcessPipe calls;
  TProcessPipe audio;
  if (!server->Connect(arguments) || !calls.Open(arguments.mCallChannel) ||
      !audio.Open(arguments.mAudioChannel)) {
    return TPluginServer::kExitChannelsRefused;
  }
  std::thread([&] {
    uint8_t* channel = static_cast<uint8_t*>(audio.Data());
    for (;;) {
      if (!audio.WaitForAnswer(-1)) {
        continue;
      }
      if (GetBridgeValue<int32_t>(channel, kBridgeAudioRequestKind) == kBridgeAudioRequestBlock) {
        server->HandleBlock(channel, server->Plugin());
      } else {
        server->HandlePluginCall(channel + kBridgeAudioRecord, server->Plugin());
      }
      audio.SignalRequest();
    }
  }).detach();
  // Never outlives its client, so a test that fails leaves nothing running.
  const int client = int(syscall(SYS_pidfd_open, arguments.mClientProcess, 0));
  pollfd end = {client, POLLIN, 0};
  const auto clientGone = [&](int milliseconds) {
    return client < 0 || poll(&end, 1, milliseconds) == 1;
  };
  uint8_t* record = static_cast<uint8_t*>(calls.Data());
  bool quit = false;
  while (!quit) {
    if (calls.WaitForAnswer(100)) {
      quit = server->HandleCall(record);
      calls.SignalRequest();
    } else if (clientGone(0)) {
      _exit(0);  // the audio channel's thread still runs
    }
  }
  while (!clientGone(-1)) {
  }
  _exit(0);
}
