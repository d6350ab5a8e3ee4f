#pragma once

namespace velmora {

// The device model's start hook, once per process before the first document
// loads (and after the library folders were set): registers the node
// classes that device documents hold by class name and the clipboard slots
// of envelopes, devices and chains, creates the calling instance's device
// factory and preset file cache (and so every later instance's), the
// preset libraries and the class-presets notifier, and plugs the chain
// and preset passes into the document upgrades. A creation that fails
// leaves its slot empty and passes its exception on.
void RegisterDeviceModelDocumentClasses();
// The end hook, in reverse.
void FinalizeDeviceModel();

}  // namespace velmora
