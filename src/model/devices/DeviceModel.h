#pragma once

namespace velmora {

// The device model's start hook, once per process before the first document
// loads (and after the library folders were set): registers the node
// classes that device documents hold by class name and the clipboard slots
// of devices and chains, and creates the process-wide notifiers.
void RegisterDeviceModelDocumentClasses();
// The device factory and the preset file cache of the calling instance,
// made for every later instance too; and their end.
void CreateDeviceModelSingletons();
void DestroyDeviceModelSingletons();
// The end hook: destroys the notifiers.
void FinalizeDeviceModel();

}  // namespace velmora
