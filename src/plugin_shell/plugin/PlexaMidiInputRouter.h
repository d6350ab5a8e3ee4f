#pragma once

#include "audio_io/midi/MidiInputRouter.h"

namespace velmora {

// The one MIDI input router of a plug-in instance: the host's events and
// the on-screen keyboards' notes become calls on the live note input, a
// program change a change of the instrument's phrase program. All sixteen
// channels play alike. It keeps no state.
class TPlexaMidiInputRouter : public TMidiInputRouter {
 public:
  TPlexaMidiInputRouter() : TMidiInputRouter(kThreadRoleMidi) {}

  // Any thread; allocates nothing but pooled commands.
  void ReceiveMessage(const TString& deviceName, int32_t portFlags, const TMidiMessageRecord& message,
                      int32_t frameOffset, bool running) override;
  // A player engine exists and renders neither offline nor to a file.
  bool AcceptsInput() const override;
};

}  // namespace velmora
