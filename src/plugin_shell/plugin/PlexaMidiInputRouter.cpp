/*
 * Sorts incoming MIDI messages by type and posts them to the live note input, while a program
 * change travels as a command to the GUI role. A message must first pass the running flag, the
 * port mask and AcceptsInput(). Notes that are posted also signal input activity.
 */
#include "plugin_shell/plugin/PlexaMidiInputRouter.h"

#include "audio_io/midi/MidiIO.h"
#include "foundation/threads/Command.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/VelmoraSong.h"
#include "player/engine/NoteOnOffInputHandler.h"
#include "player/engine/PlayerEngine.h"

namespace velmora {

namespace {

// Exclusive: 119 is the last note to pass, and 120 to 127 are dropped. Note-on and note-off test
// the same limit, so a dropped note-on is not followed by a stray note-off.
constexpr int32_t kNoteLimit = 120;
constexpr int32_t kAnyPort = kMidiPortMasterInputA | kMidiPortMasterInputB | kMidiPortMasterInputC |
                             kMidiPortMasterInputD | kMidiPortScreenKeyboard | kMidiPortOtherDevice;

// The song is the GUI role's: the program reaches the selected instrument
// there, never read on the thread the MIDI came in on.
class TPlexaProgramChangeCommand : public TCommand {
 public:
  explicit TPlexaProgramChangeCommand(int32_t program) : mProgram(program) {}
  void Execute() override {
    // Looked up when the command runs, so the program goes to the instrument selected then, not
    // the one selected when the message came in.
    TVelmoraSong* pSong = CurrentSong();
    auto* pInstrument = pSong ? dynamic_cast<TVelmoraInstrument*>(pSong->SelectedInstrument()) : nullptr;
    if (pInstrument) {
      pInstrument->PhraseGenerator().SetActivePhraseProgram(mProgram);
    }
  }

 private:
  int32_t mProgram;
};

void SignalInputActivity() {
  if (TMidiIO* pMidi = TMidiIO::Instance()) {
    pMidi->ArmActivityC();
  }
}

}  // namespace

bool TPlexaMidiInputRouter::AcceptsInput() const {
  const TPlayerEngine* pEngine = TPlayerEngine::Instance();
  return pEngine && !pEngine->BlocksLiveInput();
}

void TPlexaMidiInputRouter::ReceiveMessage(const TString& /*deviceName*/, int32_t portFlags,
                                           const TMidiMessageRecord& message, int32_t frameOffset, bool running) {
  if (!running || (portFlags & kAnyPort) == 0 || !AcceptsInput()) {
    return;
  }
  // The low four bits are the channel: 0x93 becomes 0x90, which makes all channels act alike.
  int32_t type = message.mStatus & 0xF0;
  const int32_t data1 = message.mData1 & 0x7F;
  const int32_t data2 = message.mData2 & 0x7F;
  TNoteOnOffInputHandler* pInput = TNoteOnOffInputHandler::Instance();
  // In MIDI a note-on with velocity 0 is a note-off: 0x90, 60, 0 ends note 60.
  if (type == 0x90 && data2 == 0) {
    type = 0x80;
  }
  // Channel voice messages act; data bytes and system messages (which the
  // plug-in shell keeps out of the host's road already) fall through.
  switch (type) {
    case 0x90:
      if (data1 < kNoteLimit && pInput) {
        // The note is absolute, unlike the computer keyboard's octave-relative one, and the
        // velocity is 1 to 127, as 0 was turned into a note-off above.
        pInput->PostNoteOn(-1, data1, data2, false, true, frameOffset);
        SignalInputActivity();
      }
      break;
    case 0x80:
      if (data1 < kNoteLimit && pInput) {
        pInput->PostNoteOff(data1, true, frameOffset);
        SignalInputActivity();
      }
      break;
    case 0xA0:
      if (pInput) pInput->PostAftertouch(data1, data2, frameOffset);
      break;
    case 0xB0:
      if (pInput) pInput->PostController(data1, data2, frameOffset);
      break;
    case 0xC0:
      // Needs no input handler, unlike the other types; without a communicator the change is
      // dropped.
      if (TThreadCommunicator* pCommunicator = TThreadCommunicator::Instance()) {
        if (TCommand* pCommand = new TPlexaProgramChangeCommand(data1)) {
          pCommunicator->PostCommand(kThreadRoleGui, pCommand);
        }
      }
      break;
    case 0xD0:
      if (pInput) pInput->PostChannelPressure(data1, frameOffset);
      break;
    case 0xE0:
      // Passed on as two seven-bit halves, the low one first: 0 and 64 are the centre, 64 * 128 =
      // 8192.
      if (pInput) pInput->PostPitchBend(data1, data2, frameOffset);
      break;
  }
}

}  // namespace velmora
