#pragma once

#include <osc/OscPacketListener.h>

#include <atomic>
#include <string>
#include <vector>

#include "audio_io/AudioObject.h"
#include "foundation/net/SocketServer.h"
#include "foundation/threads/Command.h"
#include "foundation/threads/Singleton.h"
#include "model/mapping/OscMapper.h"

namespace velmora {

// The player song's link between the OSC server and the song's OSC mapper:
// runs the built-in messages (raw MIDI, note-on, note-off) in the Audio
// role, where the server's events arrive, and passes every message on to
// the mapper in the GUI role. It restarts the server when the server
// preferences change.
class TPlayerOscMapper : public TAudioObject {
 public:
  TPlayerOscMapper(TReferenceCountable* playerSong, TOscMapper* mapper);
  ~TPlayerOscMapper() override;

  TOscMapper* Mapper() const { return mpMapper.Get(); }
  TReferenceCountable* PlayerSong() const { return mpPlayerSong; }

  // One received message in the Audio role; `prefixLength` bytes of its
  // address are the product prefix. Allocates nothing. Returns null, or
  // the parser's text for arguments of the wrong type (the message is then
  // dropped).
  const char* ProcessMessage(const TPtr<TReferenceCountable>& packet, int prefixLength,
                             const osc::ReceivedMessage& message);
  // Posts a server status line to the mapper in the GUI role.
  void PostStatus(const TString& text);

  static TList<TOscMapper::TActionInfo> BuiltInMessages();
  // The first mapper made in the process starts the server; call before
  // building player songs to have the next one start it again.
  static void ResetFirstStart();

 private:
  const char* TriggerRawMidi(const osc::ReceivedMessageArgument& argument);
  void PreferenceChanged(TObservable* sender, TNotificationKind kind);

  TPtr<TOscMapper> mpMapper;
  TReferenceCountable* mpPlayerSong;
  // Made once: the audio thread passes it to the router as it is.
  TString mDeviceName;
};

// The instance's OSC server, while one is started: a socket server on the
// port and protocol of the player preferences, bound to the loopback
// address, whose packets go through the OSC parser to the attached mapper.
// Its handlers run in the Audio role and allocate nothing: every text is
// made by the commands they post to the GUI role.
class TPlayerOscServer : public TSingleton<TPlayerOscServer>,
                         public TSocketServer,
                         public osc::OscPacketListener {
 public:
  TPlayerOscServer();
  ~TPlayerOscServer() override;

  TPlayerOscMapper* Mapper() const { return mpMapper.load(std::memory_order_acquire); }
  void SetMapper(TPlayerOscMapper* mapper);

  // "/" and the product name in lower case.
  static TString AddressPrefix();

  void OnError(const TSocketException& exception) override;
  void OnAccepted(const TPtr<TSocketClient>& client) override;
  void OnMessage(const TPtr<TSocketClient>& client,
                 const TPtr<TSocketMessageBuffer>& message) override;

 protected:
  void ProcessMessage(const osc::ReceivedMessage& message,
                      const IpEndpointName& remoteEndpoint) override;

 private:
  static constexpr int kPartialPackets = 8;
  static constexpr int kMaxStreamPacketBytes = 16384;
  class TStreamPacket;
  // A TCP peer's packet that arrives in parts: its bytes so far, the size
  // header included.
  struct TPartialPacket {
    const TSocketClient* mpClient = nullptr;
    TPtr<TStreamPacket> mpBytes;
    int mFill = 0;
  };

  void ReceiveStream(const TSocketClient* client, const char* data, int size);
  // Takes bytes of the partial packet; false when the stream can't go on.
  bool ContinuePartialPacket(int slot, const char*& data, int& size);
  void ParsePacket(const char* data, int size);
  void PostParseError(const char* address, const char* reason);

  std::atomic<TPlayerOscMapper*> mpMapper{nullptr};
  // What keeps the bytes of the packet being parsed alive.
  TPtr<TReferenceCountable> mpCurrentPacket;
  // AddressPrefix in UTF-8, made once.
  std::string mPrefix;
  TPartialPacket mPartialPackets[kPartialPackets];
  // Made once: twice as many as partial packets, so that completed ones
  // stay with their messages' commands while others fill.
  std::vector<TPtr<TStreamPacket>> mStreamPackets;
};

// (Re)starts the instance's OSC server as the preferences say, attached to
// the mapper; StopOscServer stops and releases it.
void StartOscServer(TPlayerOscMapper* mapper);
void StopOscServer();

// Carries a received message to the song's OSC mapper in the GUI role; the
// packet keeps the message's bytes alive until then.
class TPlayerOscServerProcessMessageCommand : public TCommand {
 public:
  TPlayerOscServerProcessMessageCommand(TOscMapper* mapper, const TPtr<TReferenceCountable>& packet,
                                        int prefixLength, const osc::ReceivedMessage& message,
                                        bool handled)
      : mpMapper(mapper),
        mpPacket(packet),
        mPrefixLength(prefixLength),
        mMessage(message),
        mHandled(handled) {}
  void Execute() override;

 private:
  TPtr<TOscMapper> mpMapper;
  TPtr<TReferenceCountable> mpPacket;
  int mPrefixLength;
  osc::ReceivedMessage mMessage;
  bool mHandled;
};

// Carries a server status line to the song's OSC mapper in the GUI role.
// The line is joined there, so that the Audio role can post one without
// making text: the lead, the text, ":" and the port when there is one, and
// the trail.
class TPlayerOscServerStatusLogCommand : public TCommand {
 public:
  TPlayerOscServerStatusLogCommand(TOscMapper* mapper, const char16_t* lead, const TString& text,
                                   int port = -1, const char16_t* trail = u"")
      : mpMapper(mapper), mLead(lead), mText(text), mPort(port), mTrail(trail) {}
  void Execute() override;

 private:
  TPtr<TOscMapper> mpMapper;
  const char16_t* mLead;
  TString mText;
  int mPort;
  const char16_t* mTrail;
};

}  // namespace velmora
