/*
 * Receives OSC messages over a socket, plays the built-in MIDI and note triggers, and passes
 * messages on to the song's OSC mapper by commands to the GUI role. A received block goes from
 * OnMessage to ParsePacket, on a stream once its size frames are undone; the parser then calls
 * ProcessMessage, which checks the product prefix and calls the player mapper. These steps share
 * mpCurrentPacket, which must own the bytes being parsed, because posted commands point into them.
 * The server reads its port and protocol only while it is built, so StartOscServer replaces the
 * whole instance.
 */
#include "player/engine/PlayerOscServer.h"

#include <ip/IpEndpointName.h>

#include <algorithm>
#include <cstring>

#include "audio_io/midi/MidiIO.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Log.h"
#include "foundation/system/Messages.h"
#include "foundation/text/Exceptions.h"
#include "foundation/text/ValueText.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "model/playback/PlayerPrefs.h"
#include "player/engine/NoteOnOffInputHandler.h"
#include "player/engine/PlayerEngine.h"

namespace velmora {

namespace {

// Set while no player OSC mapper was made yet: the first one starts the
// server, later ones attach to it.
std::atomic<bool> gOscServerFirstStart{true};

const char* const kOscServerTopic = "OSC";
// The parser's own text for an argument of the wrong type.
const char* const kWrongOscArgumentType = "wrong argument type";

// The command runs later and in another role, so whatever it points to must live until its
// Execute.
void PostToGui(TCommand* command) {
  TThreadCommunicator::Instance()->PostCommand(kThreadRoleGui, command);
}

// Without a mapper the line is dropped. The command gets an empty lead and no port, so the text
// appears as it is.
void PostOscStatus(TOscMapper* mapper, const TString& text) {
  if (mapper) {
    PostToGui(new TPlayerOscServerStatusLogCommand(mapper, u"", text));
  }
}

// The player mapper and the document mapper behind it may both be missing; then there is no flag
// to set.
void SetOscServerRunning(TPlayerOscMapper* mapper, bool running) {
  if (mapper && mapper->Mapper()) {
    mapper->Mapper()->ServerRunning() = running;
  }
}

// A message the server could not take, logged in the GUI role; the packet
// keeps the address alive until then. The reason is the parser's static
// text.
class TOscParseErrorLogCommand : public TCommand {
 public:
  // The address is not copied: it must point into the packet's bytes or to a literal, or it would
  // dangle before Execute runs.
  TOscParseErrorLogCommand(const TPtr<TReferenceCountable>& packet, const char* address,
                           const char* reason)
      : mpPacket(packet), mAddress(address), mReason(reason) {}
  void Execute() override {
    TLog::Log(kOscServerTopic, "Error while parsing OSC message: %s (%s)", mAddress, mReason);
  }

 private:
  TPtr<TReferenceCountable> mpPacket;
  const char* mAddress;
  const char* mReason;
};

// A socket error: a status line (when a mapper is attached) and a log line.
class TOscSocketErrorCommand : public TCommand {
 public:
  TOscSocketErrorCommand(TOscMapper* mapper, const TString& text) : mpMapper(mapper), mText(text) {}
  void Execute() override {
    if (mpMapper) {
      // The line is joined here and not where the error arose, so the poster only hands over the
      // exception's message.
      mpMapper->AddStatus(TOscMapper::kServerStatus, TString(u"Error: ") + mText);
    }
    TLog::Log(kOscServerTopic, "Socket ERROR: '%s'", mText.CString());
  }

 private:
  TPtr<TOscMapper> mpMapper;
  TString mText;
};

// An integer argument: 64-bit for the tag 'h', 32-bit for 'i'; false for
// any other tag.
bool ReadOscInteger(const osc::ReceivedMessageArgument& argument, int64_t& value) {
  // The type is tested before each read because the unchecked readers rely on it. When the result
  // is false, value keeps what it held.
  if (argument.IsInt64()) {
    value = argument.AsInt64Unchecked();
    return true;
  }
  if (argument.IsInt32()) {
    value = argument.AsInt32Unchecked();
    return true;
  }
  return false;
}

// Instruments and tracks count from 1 on the wire; anything else is the
// selected one (-1).
int32_t OscWireIndex(int64_t value) { return value > 0 ? int32_t(value - 1) : -1; }

// The test takes the 64-bit value, before it is narrowed: 4294967356 would turn into 60 as a
// 32-bit number and pass for a note.
bool IsOscNote(int64_t note) { return note >= 0 && note < TNoteOnOffInputHandler::kInputNoteCount; }
bool IsOscVelocity(int64_t velocity) { return velocity >= 0 && velocity <= 127; }

bool IsOscAddress(const char* address, const char* builtIn) {
  return std::strcmp(address, builtIn) == 0;
}

uint32_t ReadOscPacketSize(const char* data) {
  // Unsigned bytes keep values above 127 from being sign-extended. Shifting them one by one makes
  // the result independent of the host's byte order and of alignment: 0, 0, 1, 2 gives 256 + 2 =
  // 258. The caller must have four bytes to read.
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) |
         uint32_t(bytes[3]);
}

}  // namespace

// ---- commands

class TPlayerOscServer::TStreamPacket : public TReferenceCountable {
 public:
  // The size header is stored here too and takes four bytes, which leaves 16380 for the packet.
  char mBytes[kMaxStreamPacketBytes];
};

void TPlayerOscServerProcessMessageCommand::Execute() {
  // The mapper gets the address without the product prefix: with a prefix of 5 bytes,
  // "/name/trigger/midi" becomes "/trigger/midi".
  mpMapper->ProcessMessage(TString(mMessage.AddressPattern() + mPrefixLength), mMessage, mHandled);
}

void TPlayerOscServerStatusLogCommand::Execute() {
  TString line = TString(mLead) + mText;
  // A negative port means none. With the lead "Client ", port 9000 and the trail " connected", the
  // line ends in ":9000 connected".
  if (mPort >= 0) {
    line += TString(u":") + UIntToString(unsigned(mPort));
  }
  line += TString(mTrail);
  mpMapper->AddStatus(TOscMapper::kServerStatus, line);
}

// ---- the player OSC mapper

TPlayerOscMapper::TPlayerOscMapper(TReferenceCountable* playerSong, TOscMapper* mapper)
    : mpMapper(mapper),
      mpPlayerSong(playerSong),
      mDeviceName(ExpandProductMacros(TString(u"Velmora OSC Device"))) {
  if (mapper) {
    mapper->SetBuiltInMessages(BuiltInMessages());
  }
  // The exchange is atomic, so of several mappers made at once just one gets true. The flag is
  // used up even if the preferences keep the server off; a later preference change can still start
  // it.
  if (gOscServerFirstStart.exchange(false)) {
    StartOscServer(this);
  } else if (TPlayerOscServer* server = TPlayerOscServer::Instance()) {
    server->SetMapper(this);
  }
  // Restarts run in the thread that changed the preference, never in the
  // Audio role: starting a server binds a socket and waits for a thread.
  if (TPlayerPrefs* prefs = TPlayerPrefs::Instance()) {
    prefs->mOscServerEnabled.AddObserver(this, &TPlayerOscMapper::PreferenceChanged,
                                         kDeliverDirect);
    prefs->mOscServerPort.AddObserver(this, &TPlayerOscMapper::PreferenceChanged, kDeliverDirect);
    prefs->mOscServerProtocol.AddObserver(this, &TPlayerOscMapper::PreferenceChanged,
                                          kDeliverDirect);
  }
}

TPlayerOscMapper::~TPlayerOscMapper() {
  // The observers go first, so that a preference change can't start a server for a mapper that is
  // being destroyed. The server is then detached only if it still points here, since a newer
  // mapper may have replaced this one.
  DetachAll();
  TPlayerOscServer* server = TPlayerOscServer::Instance();
  if (server && server->Mapper() == this) {
    server->SetMapper(nullptr);
  }
}

void TPlayerOscMapper::ResetFirstStart() { gOscServerFirstStart = true; }

void TPlayerOscMapper::PreferenceChanged(TObservable* /*sender*/, TNotificationKind kind) {
  // StartOscServer reads the preferences itself, so it has to wait until the new value is in
  // place.
  if (kind == kNotifyAfterChange) {
    StartOscServer(this);
  }
}

void TPlayerOscMapper::PostStatus(const TString& text) { PostOscStatus(mpMapper.Get(), text); }

TList<TOscMapper::TActionInfo> TPlayerOscMapper::BuiltInMessages() {
  const TString number(u"number");
  TList<TOscMapper::TActionInfo> messages;
  // The argument counts given below must agree with those ProcessMessage tests. A message added
  // here also needs a branch there, or it reaches the song's mapper as not handled.
  auto add = [&](const char16_t* name, int arguments, const char16_t* description) {
    TOscMapper::TActionInfo info{TString(name), {}, TString(description)};
    for (int i = 0; i < arguments; ++i) {
      info.mArguments.Append(number);
    }
    messages.Append(info);
  };
  add(u"/trigger/midi", 1, u"Trigger a raw MIDI event. arg#1: the MIDI event as number");
  add(u"/trigger/note_on", 4,
      u"Trigger a Note-On. arg#1: instrument (-1 for the currently selected one), arg#2: track "
      u"(again -1 for the selected one). arg#3: note value (0-119), arg#4: velocity (0-127)");
  add(u"/trigger/note_off", 3,
      u"Trigger a Note-Off. arg#1: instrument (-1 for the currently selected one), arg#2: track "
      u"(again -1 for the selected one). arg#3: note value (0-119).");
  return messages;
}

const char* TPlayerOscMapper::TriggerRawMidi(const osc::ReceivedMessageArgument& argument) {
  int32_t status = 0;
  int32_t data1 = 0;
  int32_t data2 = 0;
  int64_t value = 0;
  if (ReadOscInteger(argument, value)) {
    // The status is in the lowest byte: 0x643C90 gives status 0x90, data 0x3C (60) and 0x64 (100).
    // Bits above the third byte are ignored.
    status = int32_t(value & 0xff);
    data1 = int32_t((value >> 8) & 0xff);
    data2 = int32_t((value >> 16) & 0xff);
  } else if (argument.IsMidiMessage()) {
    // Port, status and two data bytes; the port is ignored.
    const osc::uint32 bytes = argument.AsMidiMessageUnchecked();
    // Here the bytes run the other way, with the last data byte lowest: the same note-on is
    // 0x00903C64.
    status = int32_t((bytes >> 16) & 0xff);
    data1 = int32_t((bytes >> 8) & 0xff);
    data2 = int32_t(bytes & 0xff);
  } else {
    return kWrongOscArgumentType;
  }
  // Data bytes above 127 are no MIDI: dropped rather than passed on.
  if (data1 > 127 || data2 > 127) {
    // Null means no error, so ProcessMessage still posts the message to the song's mapper as
    // handled.
    return nullptr;
  }
  TMidiIO* midi = TMidiIO::Instance();
  TMidiInputRouter* router = midi ? midi->InputRouter() : nullptr;
  if (router) {
    TMidiMessageRecord record;
    record.mStatus = status;
    record.mData1 = data1;
    record.mData2 = data2;
    router->ReceiveMessage(mDeviceName, kMidiPortMasterInputA, record, 0, midi->IsRunning());
  }
  return nullptr;
}

const char* TPlayerOscMapper::ProcessMessage(const TPtr<TReferenceCountable>& packet,
                                             int prefixLength,
                                             const osc::ReceivedMessage& message) {
  const char* address = message.AddressPattern() + prefixLength;
  const osc::uint32 count = message.ArgumentCount();
  const bool noteOn = IsOscAddress(address, "/trigger/note_on");
  bool handled = true;
  if (IsOscAddress(address, "/trigger/midi")) {
    // A wrong number of arguments plays nothing and is no error; the message still counts as
    // handled and is posted below.
    if (count == 1) {
      if (const char* error = TriggerRawMidi(*message.ArgumentsBegin())) {
        return error;
      }
    }
  } else if (noteOn || IsOscAddress(address, "/trigger/note_off")) {
    // The exact count also protects the array: the loop writes one value for each argument, and
    // there is room for four.
    if (count == (noteOn ? 4u : 3u)) {
      int64_t values[4] = {0, 0, 0, 0};
      int index = 0;
      for (auto argument = message.ArgumentsBegin(); argument != message.ArgumentsEnd();
           ++argument) {
        if (!ReadOscInteger(*argument, values[index++])) {
          // Returning here skips the post at the end, so a message with a wrong argument type
          // never reaches the song's mapper.
          return kWrongOscArgumentType;
        }
      }
      // On the wire, 1 becomes index 0, while 0 and -1 both become -1, the selected one.
      const int32_t instrument = OscWireIndex(values[0]);
      const int32_t track = OscWireIndex(values[1]);
      const int64_t note = values[2];
      // A note-off has no velocity argument; 0 lets it pass the range check shared with note-on.
      const int64_t velocity = noteOn ? values[3] : 0;
      TNoteOnOffInputHandler* input = TNoteOnOffInputHandler::Instance();
      // Notes and velocities from the network are checked before they play.
      if (input && IsOscNote(note) && IsOscVelocity(velocity)) {
        if (noteOn) {
          input->NoteOn(instrument, track, -1, int32_t(note), int32_t(velocity), -1, false, true,
                        true, 0.0f);
        } else {
          input->NoteOff(instrument, track, int32_t(note), -1, true, true, 0.0f);
        }
      }
    }
  } else {
    handled = false;
  }
  if (mpMapper) {
    // Built-in messages are posted as well, with handled telling the mapper that this role has
    // dealt with them. The packet goes along because the message only refers to its bytes.
    PostToGui(new TPlayerOscServerProcessMessageCommand(mpMapper.Get(), packet, prefixLength,
                                                        message, handled));
  }
  return nullptr;
}

// ---- the server

TPlayerOscServer::TPlayerOscServer()
    : TSocketServer(uint16_t(TPlayerPrefs::Instance()->mOscServerPort.Value()),
                    TSocketProtocol(TPlayerPrefs::Instance()->mOscServerProtocol.Value())),
      mPrefix(AddressPrefix().CString(kStringEncodingUtf8)),
      mStreamPackets(2 * kPartialPackets) {
  // All sixteen buffers are made up front, so ReceiveStream only has to pick one while data
  // arrives.
  for (TPtr<TStreamPacket>& packet : mStreamPackets) {
    packet = new TStreamPacket();
  }
}

TPlayerOscServer::~TPlayerOscServer() {
  // Stopping comes before the members are destroyed, since the handlers use the buffers and the
  // current packet.
  if (IsRunning()) {
    Stop();
  }
}

TString TPlayerOscServer::AddressPrefix() {
  TString name = ExpandProductMacros(TString(u"$MProductString"));
  // ProcessMessage compares the prefix case-sensitively, so senders have to write it in lower
  // case.
  name.ToLower();
  return TString(u"/") + name;
}

void TPlayerOscServer::SetMapper(TPlayerOscMapper* mapper) {
  // The release store pairs with the acquire load in Mapper(), so a handler that sees the pointer
  // also sees the finished mapper. The new mapper is then told the current running state.
  mpMapper.store(mapper, std::memory_order_release);
  SetOscServerRunning(mapper, IsRunning());
}

void TPlayerOscServer::OnError(const TSocketException& exception) {
  TPlayerOscMapper* mapper = Mapper();
  PostToGui(new TOscSocketErrorCommand(mapper ? mapper->Mapper() : nullptr, exception.Message()));
}

void TPlayerOscServer::OnAccepted(const TPtr<TSocketClient>& client) {
  TPlayerOscMapper* mapper = Mapper();
  if (mapper && mapper->Mapper()) {
    PostToGui(new TPlayerOscServerStatusLogCommand(
        mapper->Mapper(), u"Client ", client->PeerAddress(), client->PeerPort(), u" connected"));
  }
}

void TPlayerOscServer::PostParseError(const char* address, const char* reason) {
  PostToGui(new TOscParseErrorLogCommand(mpCurrentPacket, address, reason));
}

void TPlayerOscServer::OnMessage(const TPtr<TSocketClient>& client,
                                 const TPtr<TSocketMessageBuffer>& message) {
  // Without a mapper nobody could take the message, and while the engine is being configured no
  // notes may be triggered; the block is dropped whole.
  if (!Mapper() || TPlayerEngine::IsBusyConfiguring()) {
    return;
  }
  // Set before parsing, as the commands posted from the parser's callbacks take their reference
  // from here.
  mpCurrentPacket = message.Get();
  const char* data = message->Bytes().Data();
  if (Protocol() == kSocketProtocolTcp) {
    ReceiveStream(client.Get(), data, message->Size());
  } else {
    ParsePacket(data, message->Size());
  }
  mpCurrentPacket.Reset();
}

// A stream peer frames each packet with its size (32-bit, big-endian), and
// a packet may arrive in parts; a block that starts with a message's "/"
// or a bundle's "#" outside a frame is one packet on its own.
void TPlayerOscServer::ReceiveStream(const TSocketClient* client, const char* data, int size) {
  int slot = -1;
  for (int i = 0; i < kPartialPackets; ++i) {
    if (mPartialPackets[i].mpClient == client) {
      slot = i;
    }
  }
  // Read as a size, a leading "/" would mean at least 0x2F000000 bytes, far above the packet
  // limit, so such a block can't be mistaken for a frame. A peer with a partial packet skips this
  // test, as its next bytes may hold anything.
  if (slot < 0 && size > 0 && (data[0] == '/' || data[0] == '#')) {
    ParsePacket(data, size);
    return;
  }
  while (size > 0) {
    // A frame that is complete in the block is parsed in place, without a copy. Testing for four
    // bytes first keeps size - 4 from wrapping when it is made unsigned.
    if (slot < 0 && size >= 4 && ReadOscPacketSize(data) <= uint32_t(size - 4)) {
      const int length = int(ReadOscPacketSize(data));
      ParsePacket(data + 4, length);
      data += 4 + length;
      size -= 4 + length;
      continue;
    }
    if (slot < 0) {
      // The rest is the start of a packet: kept in a free slot, or in the
      // first one when all are taken (that peer's packet is lost), with
      // bytes that no command holds.
      slot = 0;
      for (int i = 0; i < kPartialPackets; ++i) {
        if (!mPartialPackets[i].mpClient) {
          slot = i;
          break;
        }
      }
      mPartialPackets[slot] = TPartialPacket();
      for (const TPtr<TStreamPacket>& packet : mStreamPackets) {
        // A count of one means that only the pool holds the buffer: no partial packet fills it and
        // no posted command still reads it.
        if (packet->ReferenceCount() == 1) {
          mPartialPackets[slot] = TPartialPacket{client, packet, 0};
          break;
        }
      }
      if (!mPartialPackets[slot].mpClient) {
        PostParseError("", "too many partial packets");
        return;
      }
    }
    if (!ContinuePartialPacket(slot, data, size)) {
      // The stream's framing is lost after a failure, so the slot is freed and the rest of the
      // block is dropped.
      mPartialPackets[slot] = TPartialPacket();
      return;
    }
    // An empty slot means that the packet was completed; the bytes after it start a new frame.
    if (!mPartialPackets[slot].mpClient) {
      slot = -1;
    }
  }
}

bool TPlayerOscServer::ContinuePartialPacket(int slot, const char*& data, int& size) {
  TPartialPacket& partial = mPartialPackets[slot];
  char* bytes = partial.mpBytes->mBytes;
  // Copies as much as is there, up to the wanted fill, and moves the caller's data and size past
  // it. False means that the block ran out.
  auto take = [&](int wanted) {
    const int count = std::min(wanted - partial.mFill, size);
    std::memcpy(bytes + partial.mFill, data, size_t(count));
    partial.mFill += count;
    data += count;
    size -= count;
    return partial.mFill == wanted;
  };
  // The header has to be complete before it is read. With 10 bytes already stored, the wanted fill
  // is 10, so nothing is copied and the call succeeds. A packet of 20 bytes that arrives as 10 and
  // 14 bytes thus reaches its fill of 24 in the second block.
  if (!take(std::max(partial.mFill, 4))) {
    return true;
  }
  const uint32_t length = ReadOscPacketSize(bytes);
  // Tested before the body is copied, so the fill can't run past the buffer.
  if (length > uint32_t(kMaxStreamPacketBytes - 4)) {
    PostParseError("", "packet too large");
    return false;
  }
  if (take(4 + int(length))) {
    // Its messages' commands hold these bytes, not the received block's.
    TPtr<TReferenceCountable> block = mpCurrentPacket;
    mpCurrentPacket = partial.mpBytes.Get();
    ParsePacket(bytes + 4, int(length));
    mpCurrentPacket = block;
    // Clearing the slot tells ReceiveStream that the packet is done. The buffer itself stays taken
    // while commands refer to it.
    partial = TPartialPacket();
  }
  return true;
}

void TPlayerOscServer::ParsePacket(const char* data, int size) {
  try {
    // The endpoint is a placeholder, as ProcessMessage ignores it.
    ProcessPacket(data, size, IpEndpointName());
  } catch (const osc::Exception& exception) {
    PostParseError("", exception.what());
  }
}

void TPlayerOscServer::ProcessMessage(const osc::ReceivedMessage& message,
                                      const IpEndpointName& /*remoteEndpoint*/) {
  const char* address = message.AddressPattern();
  TPlayerOscMapper* mapper = Mapper();
  if (!mapper) {
    return;
  }
  if (std::strncmp(address, mPrefix.c_str(), mPrefix.size()) != 0) {
    PostParseError(address, "wrong type of message");
    return;
  }
  // Catching here keeps the address for the log and lets the parser go on with the other messages
  // of a bundle.
  try {
    if (const char* error = mapper->ProcessMessage(mpCurrentPacket, int(mPrefix.size()), message)) {
      PostParseError(address, error);
    }
  } catch (const osc::Exception& exception) {
    PostParseError(address, exception.what());
  }
}

// ---- start and stop

void StopOscServer() {
  TPlayerOscServer* server = TPlayerOscServer::Instance();
  if (!server) {
    return;
  }
  TPlayerOscMapper* mapper = server->Mapper();
  try {
    // The mapper is told before Stop, so the status shows the attempt even if stopping throws.
    if (mapper) {
      SetOscServerRunning(mapper, false);
      mapper->PostStatus(TString(u"Stopping Server..."));
    }
    if (server->IsRunning()) {
      server->Stop();
    }
  } catch (const TReadableException& exception) {
    if (mapper) {
      mapper->PostStatus(TString(u"Error: ") + exception.Message());
    }
    ShowMessage(TString::Format(TString(u"Failed to stop the OSC server\n\nError:'%s'"),
                                exception.Message()),
                kWarningMessage);
  }
  // Runs after a failed stop too, so the next start always builds a new instance.
  TPlayerOscServer::Destroy();
}

void StartOscServer(TPlayerOscMapper* mapper) {
  TOscMapper* document = mapper ? mapper->Mapper() : nullptr;
  try {
    StopOscServer();
    TPlayerPrefs* prefs = TPlayerPrefs::Instance();
    if (prefs && prefs->mOscServerEnabled.Value()) {
      PostOscStatus(document, TString(u"Starting Server..."));
      TPlayerOscServer* server = TPlayerOscServer::Create(false);
      // Attached before Start, as OnMessage drops what arrives without a mapper. The server isn't
      // running yet, so the running flag is set again after Start.
      server->SetMapper(mapper);
      server->Start();
      SetOscServerRunning(mapper, true);
      PostOscStatus(document, TString(u"Server is up and running."));
    } else {
      SetOscServerRunning(mapper, false);
    }
  } catch (const TReadableException& exception) {
    // Start may throw after the server was created, so the flag is put back before the error is
    // shown.
    SetOscServerRunning(mapper, false);
    PostOscStatus(document, TString(u"Error: ") + exception.Message());
    ShowMessage(TString::Format(TString(u"Failed to start the OSC server. Please try changing the "
                                        u"servers port and check your systems firewall/security "
                                        u"settings:\n\nError:'%s'"),
                                exception.Message()),
                kWarningMessage);
  }
}

}  // namespace velmora
