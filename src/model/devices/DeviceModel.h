#pragma once

namespace velmora {

// The device model's start hook, once per process before the first document
// loads: registers the node classes that device documents hold by class
// name and creates the class-presets notifier.
void RegisterDeviceModelDocumentClasses();
// The end hook: destroys the notifier.
void FinalizeDeviceModel();

}  // namespace velmora
