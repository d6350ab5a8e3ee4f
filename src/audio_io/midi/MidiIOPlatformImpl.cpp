#include "audio_io/midi/MidiIOPlatformImpl.h"

namespace velmora {

TMidiIOPlatformImpl::TMidiIOPlatformImpl() { UpdateElementName(); }

}  // namespace velmora
